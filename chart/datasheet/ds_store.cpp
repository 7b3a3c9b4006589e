// ds_store.cpp - the cell store: cells by address, the used range, column
// widths, defined names, user formats, inserting and deleting columns and
// rows, and recalculation.
//
// Invariants: every stored cell lies inside the used range and carries its
// own address; the used range is empty exactly when its highest column is
// below its lowest column or its highest row below its lowest row.  An
// address outside columns 1..470 and rows 1..1024 names no cell: puts there
// are refused, reads find nothing.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>
#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_func_internal.h"
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_debug.h"
#include "core/util_str.h"
#include "kit/glx_mem.h"

static const CellRange kEmptyRange = {{DS_MAX_COLUMN, DS_MAX_ROW, DS_REF_ABS}, {1, 1, DS_REF_ABS}};

int ds_AddressValid(int column, int row) {
    return column >= 1 && column <= DS_MAX_COLUMN && row >= 1 && row <= DS_MAX_ROW;
}

int ds_SheetIsEmpty(const CellStore* s) {
    return !s || s->used.second.column < s->used.first.column || s->used.second.row < s->used.first.row;
}

uint32_t ds_SheetCellCount(const CellStore* s) { return s && s->cells ? s->cells->count : 0; }

static bool inside_used(const CellStore* s, int column, int row) {
    return !ds_SheetIsEmpty(s) && column >= s->used.first.column && column <= s->used.second.column &&
           row >= s->used.first.row && row <= s->used.second.row;
}

Cell* ds_CellGet(const CellStore* s, int column, int row) {
    if (!s || !ds_AddressValid(column, row) || !inside_used(s, column, row)) return nullptr;
    int32_t keys[2] = {column, row};
    void* v = nullptr;
    return mki_Find(s->cells, keys, &v) == MKI_OK ? static_cast<Cell*>(v) : nullptr;
}

static int free_cell_value(void* value, const int32_t*, MultiKeyIndex*) {
    return ds_CellFree(static_cast<Cell*>(value));
}

int ds_CellPut(CellStore* s, int column, int row, Cell* cell) {
    if (!s || !cell || !ds_AddressValid(column, row)) return -1;
    cell->column = (int16_t)column;
    cell->row = (int16_t)row;
    cell->flags = DS_REF_ABS;
    int32_t keys[2] = {column, row};
    void* old = nullptr;
    if (mki_Find(s->cells, keys, &old) == MKI_OK && old == cell) return 0;
    if (mki_Insert(s->cells, keys, cell, free_cell_value) != MKI_OK) return -1;
    if (ds_SheetIsEmpty(s)) {
        s->used.first.column = s->used.second.column = (int16_t)column;
        s->used.first.row = s->used.second.row = (int16_t)row;
    } else {
        if (column < s->used.first.column) s->used.first.column = (int16_t)column;
        if (column > s->used.second.column) s->used.second.column = (int16_t)column;
        if (row < s->used.first.row) s->used.first.row = (int16_t)row;
        if (row > s->used.second.row) s->used.second.row = (int16_t)row;
    }
    return 0;
}

static bool column_has_cell(const CellStore* s, int column) {
    int32_t keys[2];
    return mki_FirstWithKey(s->cells, 0, column, keys, nullptr) == MKI_OK &&
           keys[1] >= s->used.first.row && keys[1] <= s->used.second.row;
}

static bool row_has_cell(const CellStore* s, int row) {
    int32_t keys[2];
    return mki_FirstWithKey(s->cells, 1, row, keys, nullptr) == MKI_OK &&
           keys[0] >= s->used.first.column && keys[0] <= s->used.second.column;
}

// Shrinks the used range to the cells; the empty store gets the empty range.
static void shrink_used(CellStore* s) {
    if (s->cells->count == 0) {
        s->used = kEmptyRange;
        return;
    }
    // The lists are sorted: the lowest and highest keys bound the cells.
    int32_t lo, hi;
    mki_FirstKey(s->cells, 0, &lo);
    mki_LastKey(s->cells, 0, &hi);
    if (s->used.first.column < lo) s->used.first.column = (int16_t)lo;
    if (s->used.second.column > hi) s->used.second.column = (int16_t)hi;
    mki_FirstKey(s->cells, 1, &lo);
    mki_LastKey(s->cells, 1, &hi);
    if (s->used.first.row < lo) s->used.first.row = (int16_t)lo;
    if (s->used.second.row > hi) s->used.second.row = (int16_t)hi;
    while (s->used.first.column <= s->used.second.column && !column_has_cell(s, s->used.first.column))
        s->used.first.column++;
    while (s->used.first.row <= s->used.second.row && !row_has_cell(s, s->used.first.row))
        s->used.first.row++;
    while (s->used.second.column >= s->used.first.column && !column_has_cell(s, s->used.second.column))
        s->used.second.column--;
    while (s->used.second.row >= s->used.first.row && !row_has_cell(s, s->used.second.row))
        s->used.second.row--;
    if (ds_SheetIsEmpty(s)) s->used = kEmptyRange;
}

Cell* ds_CellTake(CellStore* s, int column, int row) {
    Cell* cell = ds_CellGet(s, column, row);
    if (!cell) return nullptr;
    int32_t keys[2] = {column, row};
    mki_Remove(s->cells, keys, nullptr);
    shrink_used(s);
    return cell;
}

void ds_CellDelete(CellStore* s, int column, int row) { ds_CellFree(ds_CellTake(s, column, row)); }

int ds_ColumnWidth(const CellStore* s, int column) {
    if (!s) return DS_DEFAULT_WIDTH;
    int32_t key = column;
    void* v = nullptr;
    if (mki_Find(s->widths, &key, &v) != MKI_OK) return DS_DEFAULT_WIDTH;
    return (int)(intptr_t)v;
}

int ds_SetColumnWidth(CellStore* s, int column, int width) {
    if (!s || column < 1 || column > DS_MAX_COLUMN) return -1;
    int32_t key = column;
    if (width == DS_DEFAULT_WIDTH) {
        mki_Remove(s->widths, &key, nullptr);
        return 0;
    }
    return mki_Insert(s->widths, &key, (void*)(intptr_t)width, nullptr) == MKI_OK ? 0 : -1;
}

// ---- Defined names --------------------------------------------------------

static int free_name_value(void* data, void*) {
    ds_ValueFree(static_cast<CellValue*>(data));
    return 0;
}

CellValue* ds_NameFind(const CellStore* s, const char* name) {
    if (!s || !name) return nullptr;
    return static_cast<CellValue*>(dict_find(s->names, name));
}

int ds_NameDefine(CellStore* s, const char* name, CellValue* value) {
    if (!s || !name || !value) return -1;
    return dict_set(s->names, name, value, free_name_value, nullptr) == 0 ? 0 : -1;
}

struct NameWalk { CellStore* store; DsNameFn fn; void* data; };

int ds_ForEachName(CellStore* s, DsNameFn fn, void* data) {
    if (!s || !fn) return -1;
    Ll2List* keys = dict_keys(s->names, 1);
    if (!keys) return -1;
    int r = 0;
    for (Ll2Node* n = keys->head; n && r == 0; n = n->next) {
        const char* name = static_cast<const char*>(n->data);
        r = fn(name, ds_NameFind(s, name), s, data);
    }
    ll2_destroy(keys, nullptr, nullptr);
    return r;
}

int ds_IsValidName(const char* text) {
    if (!text || !*text) return 0;
    unsigned char c0 = (unsigned char)text[0];
    if (!(isalpha(c0) || c0 == '_')) return 0;
    for (const char* p = text; *p; ++p)
        if (!(isalnum((unsigned char)*p) || *p == '_')) return 0;
    if (ds_FunctionFind(text, strlen(text))) return 0;
    CellRef ref;
    if (ds_RefParse(&ref, text, 1, 1) != -1) return 0;   // a reference, on the sheet or past it
    if (!text[1] && strchr("RrCc", text[0])) return 0;
    return 1;
}

// ---- Formats --------------------------------------------------------------

int ds_ForEachFormat(CellStore* s, DsFormatFn fn, void* data) {
    if (!fn) return -1;
    for (int i = 0; i < DS_BUILTIN_FORMATS; ++i)
        if (fn(ds_BuiltinFormats[i], s, data)) return -1;
    if (s && s->formats)
        for (Ll2Node* n = s->formats->head; n; n = n->next)
            if (fn(static_cast<const char*>(n->data), s, data)) return -1;
    return 0;
}

const char* ds_FormatFind(const CellStore* s, const char* text) {
    if (!text) return nullptr;
    for (int i = 0; i < DS_BUILTIN_FORMATS; ++i)
        if (strcmp(ds_BuiltinFormats[i], text) == 0) return ds_BuiltinFormats[i];
    if (s && s->formats)
        for (Ll2Node* n = s->formats->head; n; n = n->next)
            if (strcmp(static_cast<const char*>(n->data), text) == 0) return static_cast<const char*>(n->data);
    return nullptr;
}

int ds_FormatAdd(CellStore* s, const char* text) {
    if (!s || !text) return -1;
    if (ds_FormatFind(s, text)) return 0;
    char* copy = glx_MemTryStrdup(text);
    if (!copy || !ll2_append(s->formats, copy)) {
        glx_MemFree(copy);
        return -1;
    }
    return 0;
}

static int uses_format(Cell* cell, void* data) { return cell->format == data ? 1 : 0; }

int ds_FormatRemove(CellStore* s, const char* text) {
    if (!s || !text) return 0;
    for (Ll2Node* n = s->formats->head; n; n = n->next) {
        if (strcmp(static_cast<const char*>(n->data), text) != 0) continue;
        if (ds_ForEachCell(s, 1, uses_format, n->data)) return -1;
        glx_MemFree(n->data);
        ll2_remove(s->formats, n, nullptr, nullptr);
        return 0;
    }
    return 0;
}

void ds_CellSetFormat(Cell* cell, CellStore* s, const char* format) {
    if (!cell) return;
    cell->format = nullptr;
    if (format && strcmp(format, "General") != 0) cell->format = ds_FormatFind(s, format);
}

// ---- Whole stores ---------------------------------------------------------

int ds_SheetInitContents(CellStore* s) {
    if (!s) return -1;
    s->widths = mki_Create(1);
    s->cells = mki_Create(2);
    s->names = dict_create(100);
    s->formats = ll2_create();
    if (!s->widths || !s->cells || !s->names || !s->formats) {
        ds_SheetFreeContents(s);
        return -1;
    }
    return 0;
}

CellStore* ds_SheetNew() {
    CellStore* s = (CellStore*)glx_MemTryAllocZeroed(sizeof(CellStore));
    if (!s) return nullptr;
    s->used = kEmptyRange;
    s->iteration_limit = DS_ITERATION_LIMIT;
    s->generation = 1;
    if (ds_SheetInitContents(s) != 0) {
        glx_MemFree(s);
        return nullptr;
    }
    return s;
}

static int free_format(void* data, void*) {
    glx_MemFree(data);
    return 0;
}

void ds_SheetFreeContents(CellStore* s) {
    if (!s) return;
    glx_MemFree(s->name);
    s->name = nullptr;
    dict_destroy(s->names, free_name_value, nullptr);
    s->names = nullptr;
    mki_Destroy(s->widths, nullptr);
    s->widths = nullptr;
    mki_Destroy(s->cells, free_cell_value);
    s->cells = nullptr;
    if (s->formats) ll2_destroy(s->formats, free_format, nullptr);
    s->formats = nullptr;
}

void ds_SheetFree(CellStore* s) {
    if (!s) return;
    ds_SheetFreeContents(s);
    glx_MemFree(s);
}

int ds_SheetSetName(CellStore* s, const char* text) {
    if (!s) return -1;
    char* copy = nullptr;
    if (text && !(copy = glx_MemTryStrdup(text))) return -1;
    glx_MemFree(s->name);
    s->name = copy;
    return 0;
}

int ds_ForEachCell(const CellStore* s, int by_rows, DsCellFn fn, void* data) {
    if (!s || !fn) return 0;
    for (Ll2Node* n = mki_ListHead(s->cells, by_rows ? 1 : 0); n;) {
        Ll2Node* next = n->next;   // the callback may not change the store, but be safe with reads
        int r = fn(static_cast<Cell*>(static_cast<MkiEntry*>(n->data)->value), data);
        if (r) return r;
        n = next;
    }
    return 0;
}

struct CopyWalk { CellStore* to; const CellStore* from; };

static int copy_cell(Cell* cell, void* data) {
    CopyWalk* w = static_cast<CopyWalk*>(data);
    Cell* c = ds_CellCopy(cell);
    if (!c) return 1;
    // A user format is found again by its text in the copy's own list.
    if (cell->format) c->format = ds_FormatFind(w->to, cell->format);
    if (ds_CellPut(w->to, cell->column, cell->row, c) != 0) {
        ds_CellFree(c);
        return 1;
    }
    return 0;
}

static int copy_name(const char* name, CellValue* value, CellStore*, void* data) {
    CellValue* c = ds_ValueCopy(value);
    if (!c) return 1;
    if (ds_NameDefine(static_cast<CellStore*>(data), name, c) != 0) {
        ds_ValueFree(c);
        return 1;
    }
    return 0;
}

CellStore* ds_SheetCopy(const CellStore* s) {
    if (!s) return nullptr;
    CellStore* c = ds_SheetNew();
    if (!c) return nullptr;
    bool ok = ds_SheetSetName(c, s->name) == 0;
    for (Ll2Node* n = s->formats->head; ok && n; n = n->next)
        ok = ds_FormatAdd(c, static_cast<const char*>(n->data)) == 0;
    CopyWalk w{c, s};
    ok = ok && ds_ForEachCell(s, 0, copy_cell, &w) == 0;
    ok = ok && ds_ForEachName(const_cast<CellStore*>(s), copy_name, c) == 0;
    for (int col = s->used.first.column; ok && col <= s->used.second.column; ++col) {
        int w2 = ds_ColumnWidth(s, col);
        if (w2 != DS_DEFAULT_WIDTH) ok = ds_SetColumnWidth(c, col, w2) == 0;
    }
    if (!ok) {
        ds_SheetFree(c);
        return nullptr;
    }
    c->used = s->used;
    c->status = s->status;
    c->enum1 = s->enum1;
    c->enum2 = s->enum2;
    c->iteration_limit = s->iteration_limit;
    c->iteration = s->iteration;
    c->changes = s->changes;
    c->generation = s->generation;
    return c;
}

// A debugging aid on the kit's debug output (quiet is kept for the
// callers; the kit's stream needs no setting up).
void ds_SheetDumpExtent(int quiet, const CellStore* s) {
    (void)quiet;
    if (!s) return;
    glx_DebugStdio(glx_DebugStderr(), "extent: %s\n", ds_RangeText(s->used, 0, 0, 1));
}

// ---- Inserting and deleting columns and rows --------------------------------

// The new place of a designated column (or row) t after an insert (delta
// +1) or delete (delta -1) at k; -1 when t was deleted.
static int moved_place(int t, int k, int delta) {
    if (delta > 0) return t >= k ? t + 1 : t;
    if (t == k) return -1;
    return t > k ? t - 1 : t;
}

struct Adjust {
    int k;          // the column or row inserted or deleted
    int delta;      // +1 insert, -1 delete
    bool columns;   // columns or rows
};

static int limit_of(const Adjust& a) { return a.columns ? DS_MAX_COLUMN : DS_MAX_ROW; }

// One coordinate of a reference: the part designated before the change is
// moved and written back as stored (absolute, or an offset from the new
// origin).  first/second: a range corner, which shrinks onto the range
// instead of vanishing while the range still has other columns.
static bool adjust_part(int16_t* part, bool absolute, int old_origin, int new_origin,
                        const Adjust& a, int corner, int other_target) {
    int target = absolute ? *part : old_origin + *part;
    int moved = moved_place(target, a.k, a.delta);
    if (moved < 0) {
        if (corner == 1 && other_target > target) moved = a.k;          // first corner: next one slides in
        else if (corner == 2 && other_target < target) moved = a.k - 1;  // second corner: previous one
        else return false;
    }
    if (moved < 1 || moved > limit_of(a)) return false;
    *part = (int16_t)(absolute ? moved : moved - new_origin);
    return true;
}

static bool adjust_ref(CellRef* r, int oc, int orow, int nc, int nrow, const Adjust& a, int corner,
                       const CellRef* other) {
    if (a.columns) {
        bool abs = r->flags & DS_REF_COL_ABS;
        int other_t = other ? ((other->flags & DS_REF_COL_ABS) ? other->column : oc + other->column) : 0;
        return adjust_part(&r->column, abs, oc, nc, a, corner, other_t);
    }
    bool abs = r->flags & DS_REF_ROW_ABS;
    int other_t = other ? ((other->flags & DS_REF_ROW_ABS) ? other->row : orow + other->row) : 0;
    return adjust_part(&r->row, abs, orow, nrow, a, corner, other_t);
}

// Adjusts a tree in place; a reference to a deleted cell, or one pushed
// past the limits, becomes the error #REF!.  False when memory ran out.
static bool adjust_tree(CellValue** slot, int oc, int orow, int nc, int nrow, const Adjust& a) {
    CellValue* v = *slot;
    if (!v) return true;
    bool ok = true;
    if (v->kind == DS_CALL) {
        for (int i = 0; i < v->count; ++i)
            if (!adjust_tree(&v->args[i], oc, orow, nc, nrow, a)) return false;
        return true;
    }
    if (v->kind == DS_REFERENCE) {
        CellRef r = v->range.first;
        ok = adjust_ref(&r, oc, orow, nc, nrow, a, 0, nullptr);
        if (ok) v->range.first = r;
    } else if (v->kind == DS_RANGE) {
        CellRef f = v->range.first, s = v->range.second;
        ok = adjust_ref(&f, oc, orow, nc, nrow, a, 1, &v->range.second) &&
             adjust_ref(&s, oc, orow, nc, nrow, a, 2, &v->range.first);
        if (ok) {
            v->range.first = f;
            v->range.second = s;
        }
    } else {
        return true;
    }
    if (ok) return true;
    CellValue* err = ds_ValueNewInteger(DS_ERROR, DS_ERR_REF);
    if (!err) return false;
    ds_ValueFree(v);
    *slot = err;
    return true;
}

struct AdjustWalk { Adjust a; bool ok; };

static int adjust_cell(Cell* cell, void* data) {
    AdjustWalk* w = static_cast<AdjustWalk*>(data);
    int nc = cell->column, nr = cell->row;
    int oc = nc, orow = nr;
    if (w->a.columns && nc >= w->a.k) oc = nc - w->a.delta;
    if (!w->a.columns && nr >= w->a.k) orow = nr - w->a.delta;
    if (!adjust_tree(&cell->content, oc, orow, nc, nr, w->a)) w->ok = false;
    return 0;
}

static int adjust_name(const char* name, CellValue* value, CellStore* s, void* data) {
    AdjustWalk* w = static_cast<AdjustWalk*>(data);
    CellValue* slot = value;
    if (!adjust_tree(&slot, 0, 0, 0, 0, w->a)) w->ok = false;
    if (slot != value) {
        // The dictionary's old value was freed by adjust_tree; set the new one
        // without freeing again.
        dict_set(s->names, name, slot, nullptr, nullptr);
    }
    return 0;
}

static int move_cell(void* value, const int32_t* keys, const int32_t*, MultiKeyIndex*) {
    Cell* c = static_cast<Cell*>(value);
    c->column = (int16_t)keys[0];
    c->row = (int16_t)keys[1];
    return 0;
}

static int move_width(void*, const int32_t*, const int32_t*, MultiKeyIndex*) { return 0; }

static int insert_line(CellStore* s, int k, bool columns) {
    if (!s) return -1;
    int limit = columns ? DS_MAX_COLUMN : DS_MAX_ROW;
    if (k < 1 || k > limit) return -1;
    if (ds_SheetIsEmpty(s)) return 0;
    int16_t* high = columns ? &s->used.second.column : &s->used.second.row;
    if (*high >= limit) return -1;
    int key = columns ? 0 : 1;
    if (mki_ShiftKeys(s->cells, key, k, k, move_cell) != MKI_OK) return -1;
    if (columns) {
        // Widths at the last column fall off the sheet.
        int32_t last = DS_MAX_COLUMN;
        mki_Remove(s->widths, &last, nullptr);
        mki_ShiftKeys(s->widths, 0, k, k, move_width);
    }
    if (*high >= k) (*high)++;
    int16_t* low = columns ? &s->used.first.column : &s->used.first.row;
    if (*low >= k) (*low)++;
    AdjustWalk w{{k, +1, columns}, true};
    ds_ForEachCell(s, 0, adjust_cell, &w);
    ds_ForEachName(s, adjust_name, &w);
    ds_SheetRecalc(s);
    return w.ok ? 0 : -1;
}

static int delete_line(CellStore* s, int k, bool columns) {
    if (!s) return -1;
    int limit = columns ? DS_MAX_COLUMN : DS_MAX_ROW;
    if (k < 1 || k > limit) return -1;
    if (ds_SheetIsEmpty(s)) return 0;
    int key = columns ? 0 : 1;
    // The cells of the line go first, then the others move down.
    int32_t keys[2];
    void* v;
    while (mki_FirstWithKey(s->cells, key, k, keys, &v) == MKI_OK)
        mki_Remove(s->cells, keys, free_cell_value);
    if (mki_DeleteKeyRange(s->cells, key, k, k, move_cell, nullptr) != MKI_OK) return -1;
    if (columns) mki_DeleteKeyRange(s->widths, 0, k, k, move_width, nullptr);
    int16_t* low = columns ? &s->used.first.column : &s->used.first.row;
    int16_t* high = columns ? &s->used.second.column : &s->used.second.row;
    if (k < *low) (*low)--;
    if (k <= *high) (*high)--;
    shrink_used(s);
    AdjustWalk w{{k, -1, columns}, true};
    ds_ForEachCell(s, 0, adjust_cell, &w);
    ds_ForEachName(s, adjust_name, &w);
    ds_SheetRecalc(s);
    return w.ok ? 0 : -1;
}

int ds_InsertColumn(CellStore* s, int column) { return insert_line(s, column, true); }
int ds_InsertRow(CellStore* s, int row) { return insert_line(s, row, false); }
int ds_DeleteColumn(CellStore* s, int column) { return delete_line(s, column, true); }
int ds_DeleteRow(CellStore* s, int row) { return delete_line(s, row, false); }

// ---- Recalculation ----------------------------------------------------------

// A cell's own formula is always evaluated for a single value (range mode
// 1), whoever asks: the value a cell keeps must not depend on whether a
// list function or an operator reached it first.
CellValue* ds_CellRecalc(Cell* cell, CellStore* s, int mode) {
    (void)mode;
    if (cell->stamp != s->generation) {
        cell->stamp = s->generation;
        CellValue* result = cell->content ? ds_Evaluate(cell->content, cell->column, cell->row, s, 1)
                                          : nullptr;
        if (ds_ValueEqual(result, cell->value) && result) {
            ds_ValueFree(result);
        } else if (result || cell->value) {
            cell->state |= 2;
            s->changes++;
            ds_ValueFree(cell->value);
            cell->value = result;
        }
    }
    if (cell->value) return ds_ValueCopy(cell->value);
    return ds_ValueNewNumber(0);
}

void ds_CellEvaluate(Cell* cell, CellStore* s) {
    if (!cell || !s) return;
    cell->stamp = s->generation - 1;
    ds_ValueFree(ds_CellRecalc(cell, s, 1));
}

// ---- Dependency order --------------------------------------------------------
//
// A pass evaluates every cell after the cells its formula refers to, with
// an explicit stack in place of nested evaluation, so a chain of any length
// the sheet can hold settles in one pass.  A cell found on the stack again
// closes a cycle: it is left to the nested evaluation (bounded as always),
// and the passes go on until the values settle or the limit is reached.

namespace {

enum {
    CELL_ON_STACK = 4,    // transient state bit, never left set after a pass
    CELL_UNSETTLED = 8,   // #REF! given by a recalculation that did not settle
};

struct Frame {
    Cell* cell;
    size_t first, next, end;   // its precedents in the shared list
};

struct Order {
    CellStore* s;
    std::vector<Frame> frames;
    std::vector<Cell*> pending;
};

void add_precedent(Order* o, int column, int row) {
    if (!ds_AddressValid(column, row)) return;
    Cell* c = ds_CellGet(o->s, column, row);
    if (c && c->content && c->stamp != o->s->generation) o->pending.push_back(c);
}

void collect_precedents(Order* o, const CellValue* v, int column, int row, int depth) {
    if (!v) return;
    switch (v->kind) {
    case DS_REFERENCE: {
        const CellRef& r = v->range.first;
        add_precedent(o, (r.flags & DS_REF_COL_ABS) ? r.column : column + r.column,
                      (r.flags & DS_REF_ROW_ABS) ? r.row : row + r.row);
        return;
    }
    case DS_RANGE: {
        int c1, r1, c2, r2;
        ds_ResolveRange(v->range, column, row, &c1, &r1, &c2, &r2);
        const CellRange& used = o->s->used;
        if (c1 < used.first.column) c1 = used.first.column;
        if (r1 < used.first.row) r1 = used.first.row;
        if (c2 > used.second.column) c2 = used.second.column;
        if (r2 > used.second.row) r2 = used.second.row;
        for (int y = r1; y <= r2; ++y)
            for (int x = c1; x <= c2; ++x) add_precedent(o, x, y);
        return;
    }
    case DS_NAME:
        if (depth < DS_DEPTH_LIMIT) collect_precedents(o, ds_NameFind(o->s, v->text), column, row, depth + 1);
        return;
    case DS_CALL:
        for (int i = 0; i < v->count; ++i) collect_precedents(o, v->args[i], column, row, depth);
        return;
    default: return;
    }
}

void push_frame(Order* o, Cell* c) {
    size_t first = o->pending.size();
    collect_precedents(o, c->content, c->column, c->row, 0);
    c->state |= CELL_ON_STACK;
    o->frames.push_back(Frame{c, first, first, o->pending.size()});
}

void evaluate_in_order(Order* o, Cell* root) {
    if (root->stamp == o->s->generation) return;
    push_frame(o, root);
    while (!o->frames.empty()) {
        Frame& f = o->frames.back();
        Cell* next = nullptr;
        while (f.next < f.end && !next) {
            Cell* p = o->pending[f.next++];
            if (p->stamp != o->s->generation && !(p->state & CELL_ON_STACK)) next = p;
        }
        if (next) {
            push_frame(o, next);   // f is not used after this
            continue;
        }
        Cell* c = f.cell;
        o->pending.resize(f.first);
        o->frames.pop_back();
        c->state &= (uint16_t)~CELL_ON_STACK;
        ds_ValueFree(ds_CellRecalc(c, o->s, 1));
    }
}

int recalc_in_order(Cell* cell, void* data) {
    evaluate_in_order(static_cast<Order*>(data), cell);
    return 0;
}

// A sheet that did not settle: one more pass shows which cells still
// change (the cells of a cycle and those fed by them); they get #REF!
// rather than the number the last pass left, which means nothing, and a
// last pass gives the cells that read them their values from the errors.
void mark_unsettled(CellStore* s, Order* order) {
    std::vector<std::pair<Cell*, CellValue*>> before;
    ds_ForEachCell(
        s, 0,
        [](Cell* c, void* data) {
            if (c->content)
                static_cast<std::vector<std::pair<Cell*, CellValue*>>*>(data)->push_back({c, ds_ValueCopy(c->value)});
            return 0;
        },
        &before);
    if (++s->generation == 0) s->generation = 1;
    s->changes = 0;
    ds_ForEachCell(s, 0, recalc_in_order, order);
    // The last pass: the marked cells keep their #REF! (they count as
    // evaluated), the cells that read them see the errors.
    if (++s->generation == 0) s->generation = 1;
    for (auto& [cell, value] : before) {
        if (!ds_ValueEqual(value, cell->value)) {
            ds_ValueFree(cell->value);
            cell->value = ds_ValueNewInteger(DS_ERROR, DS_ERR_REF);
            cell->state |= CELL_UNSETTLED;
            cell->stamp = s->generation;
        }
        ds_ValueFree(value);
    }
    ds_ForEachCell(s, 0, recalc_in_order, order);
}

// The #REF! of a recalculation that did not settle are no values to go
// on from: the cells start again from nothing, so that a cycle still
// there is found again (and one that was broken settles).
int forget_unsettled(Cell* c, void*) {
    if (c->state & CELL_UNSETTLED) {
        ds_ValueFree(c->value);
        c->value = nullptr;
        c->state &= (uint16_t)~CELL_UNSETTLED;
    }
    return 0;
}

}  // namespace

void ds_SheetRecalc(CellStore* s) {
    if (!s) return;
    if (s->status & 1) ds_ForEachCell(s, 0, forget_unsettled, nullptr);
    s->status &= (uint16_t)~1u;
    s->iteration = 0;
    Order order{s, {}, {}};
    while (s->iteration < s->iteration_limit) {
        if (++s->generation == 0) s->generation = 1;
        s->changes = 0;
        ds_ForEachCell(s, 0, recalc_in_order, &order);
        if (s->changes == 0) break;
        s->iteration++;
    }
    if (s->iteration >= s->iteration_limit) {
        s->status |= 1;
        mark_unsettled(s, &order);
    }
}
