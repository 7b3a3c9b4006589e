// ds_qxdr.cpp - the datasheet record of presentation files: the datasheet,
// its cell store, cells and values as qxdr records.
//
// Wire forms (big-endian):
//   datasheet: u_int type code 26; reference to the store; enum kind;
//              u_short find row; u_short find column.
//   store:     string name; used range (u_short column, u_short row,
//              u_char flags, twice); u_short status; enum, enum; u_short
//              iteration limit; u_short iteration; u_int changes; u_int
//              generation; short cell count; that many cell references,
//              row by row.
//   cell:      u_short column, u_short row, u_char flags; short state;
//              reference to the content; reference to the value; int
//              stamp; enum tag.
//   value:     enum kind; then text (string), number (float), truth
//              (bool), error code (enum), reference or range by kind;
//              names and calls are written as their kind alone.
// Only the cells survive: widths, names, user formats, cell formats and
// the window state are not written.
//
// Every record is owned by exactly one holder.  This system's writer
// never shares a store, cell, value or text between two holders, so a
// file that refers back to one (which would hand one record to two
// owners) is damaged, and so is a cell outside the sheet, two cells at one
// address, or a used range outside the limits.
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "core/dbg.h"
#include "core/qxdr.h"
#include "document/pres_hooks.h"
#include <cstdio>
#include "kit/glx_mem.h"

#define FAIL(st) KV_DAMAGE("dsqxdr", (st))
#define TRY(expr) QXDR_TRY("dsqxdr", expr)

enum { DS_CELL_COUNT_LIMIT = 32767 };

// A reference that must be new in a decode: true when the record was read
// here (or is absent), false for a back-reference.
static int own_reference(QxdrStream* s, void** pp, size_t size, QxdrCoder coder) {
    uint32_t before = s->next_id;
    int r = qxdr_reference(s, pp, size, coder);
    if (r) return r;
    if (s->dir == QXDR_DECODE && *pp && s->next_id == before) {
        *pp = nullptr;
        return FAIL(QXDR_ERR_RECORD_ID);
    }
    return 0;
}

static int code_ref(QxdrStream* s, CellRef* ref) {
    uint16_t column = (uint16_t)ref->column, row = (uint16_t)ref->row;
    TRY(qxdr_u_short(s, &column));
    TRY(qxdr_u_short(s, &row));
    TRY(qxdr_u_char(s, &ref->flags));
    if (s->dir == QXDR_DECODE) {
        ref->column = (int16_t)column;
        ref->row = (int16_t)row;
    }
    return 0;
}

static int value_record(QxdrStream* s, void* p) {
    CellValue* v = static_cast<CellValue*>(p);
    int32_t kind = (int32_t)v->kind;
    if (s->dir != QXDR_FREE) TRY(qxdr_enum(s, &kind));
    if (s->dir == QXDR_DECODE) {
        if (kind < (int32_t)DS_TEXT || kind > (int32_t)DS_RANGE) return FAIL(QXDR_ERR_TYPE);
        v->kind = (uint32_t)kind;
    }
    switch (v->kind) {
    case DS_TEXT: {
        if (s->dir == QXDR_FREE) {
            glx_MemFree(v->text);
            v->text = nullptr;
            return 0;
        }
        uint32_t before = s->next_id;
        TRY(qxdr_wrapstring(s, &v->text));
        if (s->dir == QXDR_DECODE && (!v->text || s->next_id == before)) {
            v->text = nullptr;   // absent, or another value's text
            return FAIL(QXDR_ERR_STRING_ID);
        }
        return 0;
    }
    case DS_NAME:
        // No payload: a name read from a file has an empty identifier.
        if (s->dir == QXDR_DECODE && !(v->text = glx_MemTryStrdup(""))) return FAIL(QXDR_ERR_NOMEM);
        if (s->dir == QXDR_FREE) {
            glx_MemFree(v->text);
            v->text = nullptr;
        }
        return 0;
    case DS_NUMBER: return s->dir == QXDR_FREE ? 0 : qxdr_float(s, &v->number);
    case DS_BOOLEAN: return s->dir == QXDR_FREE ? 0 : qxdr_bool(s, &v->integer);
    case DS_ERROR: return s->dir == QXDR_FREE ? 0 : qxdr_enum(s, &v->integer);
    case DS_REFERENCE: return s->dir == QXDR_FREE ? 0 : code_ref(s, &v->range.first);
    case DS_RANGE:
        if (s->dir == QXDR_FREE) return 0;
        TRY(code_ref(s, &v->range.first));
        return code_ref(s, &v->range.second);
    case DS_CALL:
        // No payload: a call read from a file has no arguments.  A call
        // being freed is a value this system built: free it whole.
        if (s->dir == QXDR_FREE) {
            for (int i = v->count - 1; i >= 0; --i) ds_ValueFree(v->args[i]);
            glx_MemFree(v->args);
            ds_ValueFree(v->cached);
            v->args = nullptr;
            v->cached = nullptr;
            v->count = 0;
        }
        return 0;
    default:
        return s->dir == QXDR_FREE ? 0 : FAIL(QXDR_ERR_TYPE);
    }
}

static int value_ref(QxdrStream* s, CellValue** v) {
    return own_reference(s, reinterpret_cast<void**>(v), sizeof(CellValue), value_record);
}

static int cell_record(QxdrStream* s, void* p) {
    Cell* c = static_cast<Cell*>(p);
    CellRef address{c->column, c->row, c->flags};
    if (s->dir != QXDR_FREE) TRY(code_ref(s, &address));
    int16_t state = (int16_t)c->state;
    if (s->dir != QXDR_FREE) TRY(qxdr_short(s, &state));
    TRY(value_ref(s, &c->content));
    TRY(value_ref(s, &c->value));
    if (s->dir == QXDR_FREE) return 0;
    int32_t stamp = (int32_t)c->stamp, tag = (int32_t)c->tag;
    TRY(qxdr_int(s, &stamp));
    TRY(qxdr_enum(s, &tag));
    if (s->dir == QXDR_DECODE) {
        c->column = address.column;
        c->row = address.row;
        c->flags = address.flags;
        c->state = (uint16_t)state;
        c->stamp = (uint32_t)stamp;
        c->tag = (uint32_t)tag;
    }
    return 0;
}

struct CellList {
    Cell** cells;
    uint32_t n;
};

static int collect_cell(Cell* cell, void* data) {
    CellList* l = static_cast<CellList*>(data);
    l->cells[l->n++] = cell;
    return 0;
}

static bool range_valid(const CellRange& r) {
    bool empty = r.first.column == DS_MAX_COLUMN && r.first.row == DS_MAX_ROW && r.second.column == 1 &&
                 r.second.row == 1;
    return empty || (ds_AddressValid(r.first.column, r.first.row) &&
                     ds_AddressValid(r.second.column, r.second.row) && r.first.column <= r.second.column &&
                     r.first.row <= r.second.row);
}

static int store_record(QxdrStream* s, void* p) {
    CellStore* st = static_cast<CellStore*>(p);
    if (s->dir == QXDR_FREE) {
        // The store's cells are its own, not the stream's: free them whole.
        ds_SheetFreeContents(st);
        return 0;
    }
    uint32_t before = s->next_id;
    TRY(qxdr_wrapstring(s, &st->name));
    if (s->dir == QXDR_DECODE && st->name && s->next_id == before) {
        st->name = nullptr;
        return FAIL(QXDR_ERR_STRING_ID);
    }
    CellRange used = st->used;
    TRY(code_ref(s, &used.first));
    TRY(code_ref(s, &used.second));
    int32_t e1 = (int32_t)st->enum1, e2 = (int32_t)st->enum2;
    TRY(qxdr_u_short(s, &st->status));
    TRY(qxdr_enum(s, &e1));
    TRY(qxdr_enum(s, &e2));
    TRY(qxdr_u_short(s, &st->iteration_limit));
    TRY(qxdr_u_short(s, &st->iteration));
    TRY(qxdr_u_int(s, &st->changes));
    TRY(qxdr_u_int(s, &st->generation));
    if (s->dir == QXDR_ENCODE) {
        uint32_t total = ds_SheetCellCount(st);
        if (total > DS_CELL_COUNT_LIMIT) return FAIL(QXDR_ERR_BOUND);   // checked before, kept as a guard
        CellList l{(Cell**)glx_MemTryAlloc(sizeof(Cell*) * (total + 1)), 0};
        if (!l.cells) return FAIL(QXDR_ERR_NOMEM);
        ds_ForEachCell(st, 1, collect_cell, &l);
        int16_t count = (int16_t)l.n;
        int r = qxdr_short(s, &count);
        for (uint32_t i = 0; r == 0 && i < l.n; ++i)
            r = qxdr_reference(s, reinterpret_cast<void**>(&l.cells[i]), sizeof(Cell), cell_record);
        glx_MemFree(l.cells);
        if (r) return FAIL(r);
        return 0;
    }
    // Decode: fresh indexes, then the cells at their own addresses.
    st->enum1 = (uint32_t)e1;
    st->enum2 = (uint32_t)e2;
    if (!range_valid(used)) return FAIL(QXDR_ERR_IO);
    if (st->generation == 0) st->generation = 1;
    if (ds_SheetInitContents(st) != 0) return FAIL(QXDR_ERR_NOMEM);
    st->used = used;
    int16_t count = 0;
    TRY(qxdr_short(s, &count));
    if (count < 0 || !qxdr_can_hold(s, (uint64_t)count)) return FAIL(QXDR_ERR_BOUND);
    for (int i = 0; i < count; ++i) {
        Cell* cell = nullptr;
        TRY(own_reference(s, reinterpret_cast<void**>(&cell), sizeof(Cell), cell_record));
        if (!cell) continue;
        if (ds_CellGet(st, cell->column, cell->row) || ds_CellPut(st, cell->column, cell->row, cell) != 0) {
            ds_CellFree(cell);   // a second cell at one address, or one outside the sheet
            return FAIL(QXDR_ERR_IO);
        }
    }
    return 0;
}

static int datasheet_record(QxdrStream* s, void* p) {
    Datasheet* d = static_cast<Datasheet*>(p);
    if (s->dir == QXDR_FREE) {
        TRY(qxdr_reference(s, reinterpret_cast<void**>(&d->store), sizeof(CellStore), store_record));
        return 0;
    }
    TRY(qxdr_type_code(s, QXDR_TC_DATASHEET));
    TRY(own_reference(s, reinterpret_cast<void**>(&d->store), sizeof(CellStore), store_record));
    int32_t kind = (int32_t)d->kind;
    uint16_t find_row = (uint16_t)d->find_row, find_column = (uint16_t)d->find_column;
    TRY(qxdr_enum(s, &kind));
    TRY(qxdr_u_short(s, &find_row));
    TRY(qxdr_u_short(s, &find_column));
    if (s->dir == QXDR_DECODE) {
        if (kind < DS_KIND_SERIES || kind > DS_KIND_HILO) return FAIL(QXDR_ERR_TYPE);
        d->kind = (uint32_t)kind;
        d->find_row = (int16_t)find_row;
        d->find_column = (int16_t)find_column;
        if (!d->store && !(d->store = ds_SheetNew())) return FAIL(QXDR_ERR_NOMEM);
        ds_DatasheetInitView(d);
    }
    return 0;
}

int ds_QxdrDatasheet(QxdrStream* s, Datasheet** sheet) {
    if (!s || !sheet) return FAIL(QXDR_ERR_IO);
    // A store of more cells than the record's 16-bit count can say is
    // refused before anything of it is written.
    if (s->dir == QXDR_ENCODE && *sheet && (*sheet)->store &&
        ds_SheetCellCount((*sheet)->store) > DS_CELL_COUNT_LIMIT) {
        char why[160];
        snprintf(why, sizeof why,
                 "a chart's datasheet holds %u cells, more than a presentation file can hold (%d)",
                 ds_SheetCellCount((*sheet)->store), (int)DS_CELL_COUNT_LIMIT);
        dbg_trace("dsqxdr: %s\n", why);
        pres_SetLastError(why);
        return FAIL(QXDR_ERR_BOUND);
    }
    return own_reference(s, reinterpret_cast<void**>(sheet), sizeof(Datasheet), datasheet_record);
}
