// ds_value.cpp - value trees and cells: making, copying, freeing, equality
// and the ordered comparison of values.
//
// A call node owns its argument array (capacity slots, the first count of
// them used) and its cached result; a text or name node owns its text.
#include <cstring>
#include "chart/datasheet/datasheet.h"
#include "kit/glx_mem.h"

// Makes, copies, releases and compares the value trees that hold formulas and results, and the
// cells that own two such trees, one for content and one for value. New nodes start zeroed, so a
// half-built tree has null where nothing was set yet and can go straight to the freeing code.
// Failed allocation comes back as null, and copying then releases whatever it had already built.
// Comparing and testing recurse or switch on the node's kind and change nothing.
static const char* const kErrorTexts[] = {
    "DIV/0!", "NAME?", "N/A", "NULL!", "NUM!", "REF!", "VALUE!",
};

// A code below zero or above DS_ERR_VALUE is replaced by DS_ERR_VALUE before the lookup, so
// callers get a text for every code.
const char* ds_ErrorText(int32_t code) {
    if (code < 0 || code > DS_ERR_VALUE) code = DS_ERR_VALUE;
    return kErrorTexts[code];
}

static CellValue* value_new(uint32_t kind) {
    CellValue* v = (CellValue*)glx_MemTryAllocZeroed(sizeof(CellValue));
    if (v) v->kind = kind;
    return v;
}

// The node takes over heap_text only on success; on null the caller still owns it and must free
// it. A null text is refused, so a failed duplication can be passed in unchecked.
CellValue* ds_ValueNewText(uint32_t kind, char* heap_text) {
    if ((kind != DS_TEXT && kind != DS_NAME) || !heap_text) return nullptr;
    CellValue* v = value_new(kind);
    if (v) v->text = heap_text;
    return v;
}

CellValue* ds_ValueCopyText(const char* text) {
    char* copy = glx_MemTryStrdup(text ? text : "");
    CellValue* v = ds_ValueNewText(DS_TEXT, copy);
    if (!v) glx_MemFree(copy);
    return v;
}

CellValue* ds_ValueNewNumber(double number) {
    CellValue* v = value_new(DS_NUMBER);
    // Rounding to single precision happens here: 16777217 is kept as 16777216, and equality and
    // ordering see the rounded number.
    if (v) v->number = (float)number;
    return v;
}

CellValue* ds_ValueNewInteger(uint32_t kind, int32_t integer) {
    if (kind != DS_BOOLEAN && kind != DS_ERROR) return nullptr;
    CellValue* v = value_new(kind);
    if (v) v->integer = integer;
    return v;
}

// The new call has a count of 0 and null slots; whoever fills args must raise count too, since
// freeing, copying and comparing stop at count.
CellValue* ds_ValueNewCall(uint32_t id, int capacity) {
    if (capacity < 0 || capacity > INT16_MAX) return nullptr;
    CellValue* v = value_new(DS_CALL);
    if (!v) return nullptr;
    v->id = id;
    v->capacity = (int16_t)capacity;
    if (capacity > 0) {
        v->args = (CellValue**)glx_MemTryAllocZeroed(sizeof(CellValue*) * capacity);
        if (!v->args) {
            glx_MemFree(v);
            return nullptr;
        }
    }
    return v;
}

CellValue* ds_ValueNewRef(const CellRef& ref) {
    CellValue* v = value_new(DS_REFERENCE);
    if (v) v->range.first = ref;
    return v;
}

CellValue* ds_ValueNewRange(const CellRange& range) {
    CellValue* v = value_new(DS_RANGE);
    if (v) v->range = range;
    return v;
}

void ds_ValueFree(CellValue* v) {
    if (!v) return;
    // This runs for every kind, so text must be null or owned heap memory even in nodes that hold
    // no text.
    glx_MemFree(v->text);
    if (v->kind == DS_CALL) {
        // Every used slot is freed, also behind an absent one.
        for (int i = v->count - 1; i >= 0; --i)
            if (v->args && i < v->capacity) ds_ValueFree(v->args[i]);
        glx_MemFree(v->args);
        ds_ValueFree(v->cached);
    }
    glx_MemFree(v);
}

// The cached result of a call is not copied, so the copy starts without one.
CellValue* ds_ValueCopy(const CellValue* v) {
    if (!v) return nullptr;
    CellValue* c = nullptr;
    switch (v->kind) {
    case DS_TEXT:
    case DS_NAME: {
        char* t = glx_MemTryStrdup(v->text ? v->text : "");
        c = ds_ValueNewText(v->kind, t);
        if (!c) glx_MemFree(t);
        return c;
    }
    case DS_CALL:
        c = ds_ValueNewCall(v->id, v->capacity);
        if (!c) return nullptr;
        for (int i = 0; i < v->count && i < v->capacity; ++i) {
            if (v->args[i]) {
                c->args[i] = ds_ValueCopy(v->args[i]);
                if (!c->args[i]) {
                    // Slots before i are the ones filled so far: a failure at i = 2 sets count to
                    // 2, and freeing c releases those two copies.
                    c->count = (int16_t)i;
                    ds_ValueFree(c);
                    return nullptr;
                }
            }
            // Absent arguments are counted as well, which keeps later arguments at their
            // positions.
            c->count = (int16_t)(i + 1);
        }
        return c;
    default:
        c = value_new(v->kind);
        if (!c) return nullptr;
        c->number = v->number;
        c->integer = v->integer;
        c->range = v->range;
        return c;
    }
}

static bool ref_equal(const CellRef& a, const CellRef& b) {
    return a.column == b.column && a.row == b.row;
}

int ds_ValueEqual(const CellValue* a, const CellValue* b) {
    if (!a || !b) return a == b;
    if (a->kind != b->kind) return 0;
    switch (a->kind) {
    case DS_TEXT:
    case DS_NAME: return strcmp(a->text ? a->text : "", b->text ? b->text : "") == 0;
    case DS_NUMBER: return a->number == b->number;
    case DS_BOOLEAN:
    case DS_ERROR: return a->integer == b->integer;
    case DS_CALL:
        if (a->id != b->id || a->count != b->count) return 0;
        for (int i = 0; i < a->count; ++i)
            if (!ds_ValueEqual(a->args[i], b->args[i])) return 0;
        return 1;
    case DS_REFERENCE: return ref_equal(a->range.first, b->range.first);
    case DS_RANGE:
        return ref_equal(a->range.first, b->range.first) && ref_equal(a->range.second, b->range.second);
    default: return 0;
    }
}

// Orders values of different kinds: numbers come before texts and texts before booleans, whatever
// they contain. Kinds without a rank tie at 0, below numbers.
static int kind_rank(uint32_t kind) {
    switch (kind) {
    case DS_BOOLEAN: return 3;
    case DS_TEXT: return 2;
    case DS_NUMBER: return 1;
    default: return 0;
    }
}

// Texts compare byte by byte as unsigned characters; case matters.
static int order(const CellValue* a, const CellValue* b, bool* comparable) {
    *comparable = true;
    switch (a->kind) {
    case DS_NUMBER: return a->number < b->number ? -1 : a->number > b->number ? 1 : 0;
    case DS_BOOLEAN: return (a->integer != 0) - (b->integer != 0);
    case DS_TEXT: {
        int c = strcmp(a->text ? a->text : "", b->text ? b->text : "");
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: *comparable = false; return 0;
    }
}

int ds_ValueCompare(const CellValue* a, const CellValue* b, int direction, int inclusive) {
    if (!a || !b) return 0;
    // Less-than forms are computed as the negation of the opposite test. For 2 against 5 with
    // direction -1 and inclusive 0, c is -1, strict is false, c >= 0 fails, and the negation at
    // the end gives 1.
    bool strict = direction < 0 ? inclusive != 0 : inclusive == 0;
    int c;
    bool raw;
    if (a->kind == b->kind) {
        bool comparable;
        c = order(a, b, &comparable);
        if (!comparable) {
            raw = false;
            goto done;
        }
    } else {
        int ra = kind_rank(a->kind), rb = kind_rank(b->kind);
        c = ra < rb ? -1 : ra > rb ? 1 : 0;
    }
    if (direction == 0) raw = c == 0;
    else if (strict) raw = c > 0;
    else raw = c >= 0;
done:
    if (direction < 0 || (direction == 0 && inclusive == 0)) raw = !raw;
    return raw ? 1 : 0;
}

// A call is judged by its used arguments alone, and an absent argument counts as constant.
int ds_ValueIsConstant(const CellValue* v) {
    if (!v) return 1;
    if (v->kind == DS_REFERENCE || v->kind == DS_RANGE) return 0;
    if (v->kind == DS_CALL)
        for (int i = 0; i < v->count; ++i)
            if (!ds_ValueIsConstant(v->args[i])) return 0;
    return 1;
}

Cell* ds_CellNew() { return (Cell*)glx_MemTryAllocZeroed(sizeof(Cell)); }

Cell* ds_CellCopy(const Cell* cell) {
    if (!cell) return nullptr;
    Cell* c = ds_CellNew();
    if (!c) return nullptr;
    *c = *cell;
    // The structure copy left both pointers on the source's trees; they are cleared first so that
    // a failure below cannot free what the source still owns.
    c->content = nullptr;
    c->value = nullptr;
    if ((cell->content && !(c->content = ds_ValueCopy(cell->content))) ||
        (cell->value && !(c->value = ds_ValueCopy(cell->value)))) {
        ds_CellFree(c);
        return nullptr;
    }
    return c;
}

// The cell's format is left alone, because it points into a list the cell does not own.
int ds_CellFree(Cell* cell) {
    if (!cell) return 0;
    ds_ValueFree(cell->content);
    ds_ValueFree(cell->value);
    glx_MemFree(cell);
    return 0;
}
