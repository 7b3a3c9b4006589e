// ds_dialog.cpp - the datasheet window on the screen: the dialog
// "DS_CONFIRM" of "datsheet.vr", its grid DS_LISTVIEW (a kit list view of
// view-rows + 1 rows whose painter draws every column of a row: headers
// in row 0 and column 0, data cells on green, the title row on blue),
// the edit field DS_EDIT and the position line DS_STATUS.  What the
// window does is ds_window.cpp's; this file passes the kit's events to it
// and shows its results, and carries out the window's commands: Apply
// hands the sheet to the chart engine or the table chart, Close hides
// the window, Import opens the import dialog.  An entry the window does
// not store (a row past the sheet, no memory) is said in a notice.
//
// There is one datasheet window per process (it follows the current
// chart); its record is this file's one global, made on first use and
// freed by the shut-down list.  The hooks Apply hands the sheet to are a
// second, filled by the chart engine and the table chart at start-up.
#include "chart/datasheet/ds_dialog.h"
#include <cstring>
#include <string>
#include "chart/datasheet/ds_importdlg.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/exit.h"
#include "core/status.h"
#include "document/pres_model.h"
#include "kit/glx_debug.h"
#include "kit/glx_dialog.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_font.h"
#include "kit/glx_except.h"
#include "kit/glx_listscroll.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "kit/glx_window_owner.h"

enum { DS_CELL_WIDTH = 100 };

struct DsDialog {
    GlxConfirm* confirm;        // null when the resource file could not be read
    GlxDialogItem* list;
    GlxDialogItem* edit;
    GlxDialogItem* status;
    GlxColor* green;            // data cells
    GlxColor* blue;             // the title row
    GlxColor* selected;         // the current cell
    GlxNotice* notice;          // why an entry was not stored (made on first use)
    int left_column;            // the first data column shown beside the row headers
    DsWindow window;
    bool filter_pushed;
    // The cells of a sheet as the chart last took them (its Apply, or the
    // window's first showing of that sheet): what an undo of the next
    // Apply gives back.
    Datasheet* applied_sheet;
    CellStore* applied;
};

static DsDialog* g_dialog;   // process-wide: the one datasheet window
static DsApplyHooks g_apply; // what Apply hands the sheet to

GlxConfirm* ds_DialogConfirm() { return g_dialog ? g_dialog->confirm : nullptr; }
DsWindow* ds_DialogWindow() { return g_dialog ? &g_dialog->window : nullptr; }
GlxNotice* ds_DialogNotice() { return g_dialog ? g_dialog->notice : nullptr; }

uint32_t ds_KindOfChart(int32_t chart_kind) {
    switch (chart_kind) {
    case 6: return DS_KIND_PIE;
    case CHART_HILO: return DS_KIND_HILO;
    case CHART_TABLE: return DS_KIND_TABLE;
    default: return DS_KIND_SERIES;
    }
}

int ds_IsDataChart(int32_t chart_kind) { return chart_kind > CHART_BULLETS && chart_kind <= CHART_HILO; }

void ds_SetApplyHooks(const DsApplyHooks* hooks) { g_apply = hooks ? *hooks : DsApplyHooks{}; }
const DsApplyHooks* ds_GetApplyHooks() { return &g_apply; }

GlxChar* ds_ResourceText(const char* file, const char* tag, const char* after) {
    GlxChar* text = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(file);
        if (!root) return;
        text = glx_ResString(root, tag);
        glx_ResCloseFile(root);
    });
    if (!text) text = glx_StringTryFromNative(tag);   // a missing text shows its tag
    if (text && after && *after) {
        GlxChar* tail = glx_StringTryFromNative(after);
        GlxChar* both = nullptr;
        if (tail) glx_Guard([&] { both = glx_StringConcat(text, tail); });
        glx_StringFree(tail);
        if (both) {
            glx_StringFree(text);
            text = both;
        }
    }
    return text;
}

// Says in the window's notice why an entry was not stored.
static void tell(DsDialog* d, const char* tag) {
    GlxChar* text = ds_ResourceText("datsheet.vr", tag, nullptr);
    if (!text) return;
    glx_Guard([&] {
        if (!d->notice) d->notice = glx_NoticeCreate();
        glx_NoticeSetText(d->notice, text);
        glx_WindowFollowTopmost(&d->notice->dialog.window);
        glx_NoticeOpen(d->notice);
    });
    glx_StringFree(text);
}

static void tell_commit(DsDialog* d) {
    if (d->window.last_commit == DS_COMMIT_REFUSED) tell(d, "DS1000");
    else if (d->window.last_commit == DS_COMMIT_NOMEM) tell(d, "DS1001");
    d->window.last_commit = DS_COMMIT_NONE;
}

int ds_ApplySheet() {
    Presentation* p = pres_Current();
    SceneChart* c = p ? pres_CurrentChart(p) : nullptr;
    if (c && c->content && ds_IsDataChart(c->kind)) {
        if (g_apply.rebuild_chart) return g_apply.rebuild_chart(c);
        Scene* s = pres_SceneOfChart(p, c);
        if (s && pres_ChartHooks()->charts_rebuild) {
            pres_ChartHooks()->charts_rebuild(s);
            return 0;
        }
        glx_DebugStdio(glx_DebugStderr(), "DS_CONFIRM_APPLY: no chart engine to rebuild the chart\n");
        return QXDR_ERR_NO_HOOK;
    }
    if (c && c->content && c->kind == CHART_TABLE) {
        if (g_apply.copy_to_table) return g_apply.copy_to_table(c);
        glx_DebugStdio(glx_DebugStderr(), "DS_CONFIRM_APPLY: no table chart to copy the texts to\n");
        return QXDR_ERR_NO_HOOK;
    }
    glx_DebugStdio(glx_DebugStdout(), "Fix Me! - bring down datasheet if chart deselected\n");
    return 1;
}

// The current cell's value, all of it selected: typing replaces it.
static void set_edit_field(DsDialog* d) {
    if (!d->edit) return;
    glx_TextItemSetTextNative(d->edit, ds_WindowEditText(&d->window));
    glx_TextItemSelectAll(d->edit);
}

void ds_ShowPosition() {
    DsDialog* d = g_dialog;
    if (!d || !d->window.sheet) return;
    char line[96];
    if (d->status && ds_PositionText(d->window.sheet, line, sizeof line) == 0) glx_ItemSetTitleNative(d->status, line);
    set_edit_field(d);
    if (d->list) {
        // The cursor stays in sight: its row by scrolling the list, its
        // column by the first data column shown (a whole row or column
        // selected leaves the view where it is).
        const Datasheet* sheet = d->window.sheet;
        bool cell = sheet->anchor.row != 0 && sheet->anchor.column != 0;
        if (cell) glx_ListViewShowRow(d->list, sheet->current.row);
        GlxRect r;
        glx_ItemGetRect(d->list, &r);
        int shown = r.w / DS_CELL_WIDTH - 1;
        if (shown < 1) shown = 1;
        int current = sheet->current.column;
        if (d->left_column < 1) d->left_column = 1;
        if (cell && current >= 1 && current < d->left_column) d->left_column = current;
        if (cell && current >= d->left_column + shown) d->left_column = current - shown + 1;
        glx_ItemInvalidate(d->list);
    }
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
    for (int slot = 0; slot <= sheet->view_columns; ++slot) {
        int c = slot == 0 ? 0 : d->left_column + slot - 1;
        if (c > sheet->view_columns) break;
        int x = cell->x + slot * DS_CELL_WIDTH;
        if (x > cell->x + cell->w) break;
        char text[64];
        const char* shown = "";
        const GlxColor* fill = glx_ColorWhite();
        if (row == 0 || c == 0) {
            if (ds_HeaderText(sheet, row, c, text, sizeof text) == 0) shown = text;
        } else {
            fill = row == 1 && sheet->kind != DS_KIND_TABLE ? d->blue : d->green;
            if (row == sheet->current.row && c == sheet->current.column && d->selected) fill = d->selected;
            const char* t = ds_CellText(sheet, row, c);
            if (t) shown = t;
        }
        glx_StateSetColor(fill);
        glx_DrawFillRect(x, cell->y, DS_CELL_WIDTH, cell->h);
        glx_StateSetColor(glx_ColorBlack());
        // The text centred in its cell both ways (the list's y runs up, so
        // the baseline sits the descent above the centred line's bottom).
        const GlxFont* font = glx_StateGetFont();
        if (!font) font = glx_FontDefault();
        std::u16string chars = glx_StringFromStd(shown);
        double width = glx_FontStringWidth(font, chars.c_str(), chars.size()) / 65536.0;
        double ascent = glx_FontAscent(font) / 65536.0, descent = glx_FontDescent(font) / 65536.0;
        double tx = x + (double(DS_CELL_WIDTH) - width) / 2;
        double ty = cell->y + (cell->h - (ascent + descent)) / 2 + descent;
        // A text wider than its cell is cut at the cell's edges.
        glx_StateSave();
        glx_DrawClipRect(x, cell->y, DS_CELL_WIDTH, cell->h);
        glx_DrawMoveTo(tx, ty);
        glx_DrawShowTextNative(shown);
        glx_StateRestore();
    }
}

// Pointer on the grid: the list row under the pointer and the column by
// the cells' width.  The kit tells a list's notify hook the kind of a
// press but not its place, so the grid takes its pointer events in the
// window's input filter (in the list's own coordinates) and lets them go
// on to the list.
static void grid_pointer(DsDialog* d, const GlxInputEvent* e) {
    if (!d->window.sheet) return;
    int row = 0, ignored = 0;
    if (!glx_ListViewPointToCell(e->item, e->x, e->y, &row, &ignored)) return;
    // Each cell DS_CELL_WIDTH wide: the row headers first, then the data
    // columns from the first one shown.
    int slot = e->x / DS_CELL_WIDTH;
    int column = slot == 0 ? 0 : d->left_column + slot - 1;
    if (column > d->window.sheet->view_columns) return;
    read_edit_field(d);
    if (e->type == GLX_INPUT_BUTTON_DOWN) ds_WindowPress(&d->window, row, column);
    else if (e->type == GLX_INPUT_DRAG) ds_WindowDrag(&d->window, row, column);
    else if (e->type == GLX_INPUT_BUTTON_UP) ds_WindowRelease(&d->window, row, column);
    ds_ShowPosition();
    tell_commit(d);
}

// The user changed the edit field's text (the field's Return comes here
// too, and stores nothing by itself: the key filter below moves on it).
static void edit_notify(GlxDialogItem*, GlxInputEvent* e) {
    if (e && (e->key == GLX_KEY_RETURN || e->key == GLX_KEY_KP_ENTER)) return;
    if (g_dialog) g_dialog->window.edited = true;
}

// The cursor key of a key code: Return and Enter move down, Tab right and
// Shift+Tab left, the arrows their way; anything else is no move.
static DsKey move_key(const GlxInputEvent* e) {
    switch (e->key) {
    case GLX_KEY_RETURN: case GLX_KEY_KP_ENTER: return DS_KEY_RETURN;
    case GLX_KEY_TAB: return (e->modifiers & GLX_MOD_SHIFT) ? DS_KEY_LEFT : DS_KEY_RIGHT;
    case GLX_KEY_DOWN: return DS_KEY_DOWN;
    case GLX_KEY_UP: return DS_KEY_UP;
    case GLX_KEY_LEFT: return DS_KEY_LEFT;
    case GLX_KEY_RIGHT: return DS_KEY_RIGHT;
    default: return DS_KEY_OTHER;
    }
}

// The character a key types into a cell, or 0 (keys without a character,
// and keys held with Control or Alt, which are the menus' shortcuts).
static int typed_character(const GlxInputEvent* e) {
    if (e->modifiers & (GLX_MOD_CONTROL | GLX_MOD_ALT)) return 0;
    if (e->key >= GLX_KEY_KP_0 && e->key < GLX_KEY_KP_0 + 10) return '0' + (e->key - GLX_KEY_KP_0);
    // The kit's codes of keys without a character lie at 0xFA00 and above.
    if (e->key < 0x20 || e->key == 0x7f || (e->key >= 0xD800 && e->key < 0xE000) || e->key >= 0xFA00) return 0;
    return e->key;
}

// Commits what was typed, moves the cursor and shows where it went.
// The shell's notices, where the window says that its sheet does not
// settle (a circular reference): on Apply, and when cells are read in.
static void (*g_shell_notice)(const char* tag);
void ds_SetNoticeHook(void (*notice)(const char* tag)) { g_shell_notice = notice; }

static bool unsettled(const Datasheet* sheet) { return sheet && sheet->store && (sheet->store->status & 1); }
static void tell_unsettled(const Datasheet* sheet) {
    if (unsettled(sheet) && g_shell_notice) g_shell_notice("DS2000");
}

static void commit_and_move(DsDialog* d, DsKey key) {
    read_edit_field(d);
    ds_WindowKey(&d->window, key);
    ds_ShowPosition();
    tell_commit(d);
}

// Keys on the grid, as in a spreadsheet: a character starts a new entry
// for the current cell in the edit field (which then takes the keys);
// Backspace and Delete start an empty one; Return, Tab and the arrows
// move the cursor.
static int grid_key(DsDialog* d, const GlxInputEvent* e) {
    if (!d->window.sheet) return 0;
    DsKey key = move_key(e);
    if (key != DS_KEY_OTHER) {
        commit_and_move(d, key);
        return 1;
    }
    int c = typed_character(e);
    bool erase = e->key == GLX_KEY_BACKSPACE || e->key == GLX_KEY_DELETE;
    if ((!c && !erase) || !d->edit) return 0;
    // Typing starts in the cell under the cursor, not in a whole row or
    // column selected.
    Datasheet* sheet = d->window.sheet;
    if (sheet->anchor.row == 0 || sheet->anchor.column == 0) {
        ds_MoveCursor(&d->window, sheet->anchor.column ? sheet->anchor.column : 1,
                      sheet->anchor.row ? sheet->anchor.row : 1, 1);
        ds_ShowPosition();
    }
    glx_TextItemSetTextNative(d->edit, "");
    glx_ItemSetFocus(d->edit);
    if (c) {
        const GlxChar one[2] = {(GlxChar)c, 0};
        glx_TextItemType(d->edit, glx_StringToStd(one).c_str());
    } else {
        d->window.edited = true;
    }
    return 1;
}

// Keys of the edit field: Return, Tab and the arrows commit and move; any
// other key marks the field as edited.  The field keeps every key but
// the moves, which are the window's (Return and Tab would press the
// default button or leave the field; an arrow would move the field's own
// caret).
static int edit_filter(const GlxInputEvent* e, void*) {
    DsDialog* d = g_dialog;
    if (d && d->list && e->item == d->list &&
        (e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_DRAG || e->type == GLX_INPUT_BUTTON_UP)) {
        grid_pointer(d, e);
        return 0;
    }
    if (d && d->list && e->item == d->list && e->type == GLX_INPUT_KEY_DOWN) return grid_key(d, e);
    if (!d || !d->edit || e->item != d->edit || e->type != GLX_INPUT_KEY_DOWN) return 0;
    DsKey key = move_key(e);
    if (key == DS_KEY_OTHER) {
        ds_WindowKey(&d->window, key);
        return 0;
    }
    commit_and_move(d, key);
    // Every move key is the window's: the field would otherwise take the
    // arrow too and drop the selection of the new cell's value, so what is
    // typed next would be added to the value instead of replacing it.
    return 1;
}

int ds_DialogCommand(const char* command) {
    if (!command) return 0;
    if (!strcmp(command, "DS_CONFIRM_APPLY")) {
        // The formulas are worked out again first (an entry evaluates only
        // its own cell), so the chart gets what the sheet now says.
        Datasheet* sheet = g_dialog ? g_dialog->window.sheet : nullptr;
        if (sheet && sheet->store) ds_SheetRecalc(sheet->store);
        ds_ApplySheet();
        tell_unsettled(sheet);
    } else if (!strcmp(command, "DS_FILE_CLOS")) {
        if (g_dialog && g_dialog->confirm) glx_DialogClose(&g_dialog->confirm->dialog);
    } else if (!strcmp(command, "DS_FILE_IMP")) {
        prn_ImportCommand();
    } else {
        return 0;
    }
    return 1;
}

// The window's own commands, from its menu and its Apply button.
static int command_hook(GlxObject*, GlxTag command, void*, void*) {
    return ds_DialogCommand(glx_TagName(command));
}

static int apply_pressed(GlxDialog* dialog, GlxDialogItem*, void*) {
    glx_IssueCommand(&dialog->window.object, glx_InternTag("DS_CONFIRM_APPLY"), nullptr);
    return 1;
}

// Cancel: the cells typed since the last Apply (or since the sheet was
// first shown) are dropped, so the sheet holds what its chart shows and
// no later rebuild of the chart (its options, an undo, a save) brings
// them back.  The window then closes.
static int cancel_pressed(GlxDialog*, GlxDialogItem*, void*) {
    DsDialog* d = g_dialog;
    Datasheet* sheet = d ? d->window.sheet : nullptr;
    if (sheet && d->applied && d->applied_sheet == sheet) {
        if (CellStore* copy = ds_SheetCopy(d->applied)) {
            CellStore* typed = sheet->store;
            sheet->store = copy;
            d->window.edited = false;
            ds_WindowBind(&d->window, sheet);
            ds_ShowPosition();
            if (typed) ds_SheetFree(typed);
        }
    }
    return 1;
}

void ds_DialogRefresh(Datasheet* sheet) {
    DsDialog* d = g_dialog;
    if (!d || !sheet || d->window.sheet != sheet) return;
    tell_unsettled(sheet);   // cells read in (an import) that do not settle
    ds_WindowBind(&d->window, sheet);
    ds_ShowPosition();
}

static void drop_applied(DsDialog* d) {
    if (d->applied) ds_SheetFree(d->applied);
    d->applied = nullptr;
    d->applied_sheet = nullptr;
}

void ds_DialogSheetApplied(Datasheet* sheet) {
    DsDialog* d = g_dialog;
    if (!d || !sheet || !sheet->store) return;
    CellStore* copy = ds_SheetCopy(sheet->store);
    drop_applied(d);
    if (!copy) return;
    d->applied = copy;
    d->applied_sheet = sheet;
}

CellStore* ds_DialogAppliedCells(Datasheet* sheet) {
    DsDialog* d = g_dialog;
    if (!d || !sheet || d->applied_sheet != sheet) return nullptr;
    CellStore* cells = d->applied;
    d->applied = nullptr;
    d->applied_sheet = nullptr;
    return cells;
}

void ds_DialogForget(Datasheet* sheet) {
    if (g_dialog && g_dialog->applied_sheet == sheet) drop_applied(g_dialog);
    if (g_dialog && g_dialog->window.sheet == sheet) ds_WindowBind(&g_dialog->window, nullptr);
}

void ds_DialogDestroy() {
    DsDialog* d = g_dialog;
    if (!d) return;
    g_dialog = nullptr;
    if (d->filter_pushed) glx_EventPopInputFilter();
    if (d->confirm) glx_ObjectDestroy(&d->confirm->dialog.window.object);
    if (d->notice) glx_ObjectDestroy(&d->notice->dialog.window.object);
    glx_ColorFree(d->green);
    glx_ColorFree(d->blue);
    glx_ColorFree(d->selected);
    drop_applied(d);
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
    d->left_column = 1;
    exit_register(destroy_at_exit, nullptr);
    d->green = color16(0xD998, 0xFFFF, 0xD998);
    d->blue = color16(0x6E14, 0xCF5B, 0xD709);
    d->selected = color16(0xFFFF, 0xE000, 0x8000);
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
    glx_ConfirmSetApply(d->confirm, apply_pressed);
    glx_ConfirmSetCancel(d->confirm, cancel_pressed);
    glx_DialogSetCommandHook(&d->confirm->dialog, command_hook, nullptr);
    if (d->list) {
        glx_ListViewSetSelectionMode(d->list, 1);
        glx_ListViewSetRowHeight(d->list, 25);
        glx_ListViewSetCellPainter(d->list, paint_row, d);
        d->list->flags |= GLX_ITEM_TAKES_TAB;   // Tab moves to the next cell
    }
    if (d->edit) {
        glx_ItemSetNotify(d->edit, edit_notify);
        glx_TextItemSetKeysToFilters(d->edit, 1);
    }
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
    if (d->applied_sheet != *sheet) ds_DialogSheetApplied(*sheet);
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
    if (show && d->confirm) glx_WindowOpenAboveTopmost(&d->confirm->dialog.window);
    if (d->edit) glx_ItemSetFocus(d->edit);
    ds_ShowPosition();
    return 0;
}
