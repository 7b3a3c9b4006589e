// tbl_qxdr.cpp - the table record in presentation files: one coder for
// decode, free and encode.  The counts of the arrays come from the rows
// and columns read first; the cell texts and the part objects are
// references, shared with the scene's drawing.
//
// A file is refused (QXDR_ERR_BOUND or QXDR_ERR_TYPE) when it holds more
// rows or columns than the new-table dialog allows, only rows or only
// columns, an array whose count is not what the counts give, an array or
// a cell text that a table of its size must have and does not, or a
// justification or alignment that does not exist.
#include "chart/table/tbl_table.h"
#include "core/qxdr.h"
#include "core/status.h"
#include "document/pres_file.h"
#include "drawing/vr_vrect.h"
#include "kit/glx_mem.h"

namespace {

// A failing field stops the record; the trace names the record's coder and
// the field by its line in the record's layout (101 the type code, 103 the
// rows, ... 220 an edge's width), the same in every build of the program.
int failed(int status, int line) { return qxdr_report(status, "table_qxdr", line); }

#define FIELD(line, expr)                         \
    do {                                          \
        int field_st_ = (expr);                   \
        if (field_st_) return failed(field_st_, (line)); \
    } while (0)

int float_elem(QxdrStream* s, void* v) { return qxdr_float(s, static_cast<float*>(v)); }
int text_elem(QxdrStream* s, void* v) { return pres_QxdrTextOwned(s, static_cast<TextRecord**>(v)); }
int object_elem(QxdrStream* s, void* v) { return ob_QxdrObjectRef(s, static_cast<DrawObject**>(v)); }

// One counted array of `expected` elements, the field at `line`.  Decode
// refuses a count above the expected one (-3, traced with the line), one
// below it (-41, with no trace line: the array itself read well), and a
// missing array where one is needed.
template <class T>
int counted(QxdrStream* s, T** array, int expected, bool needed, QxdrCoder coder, int line) {
    if (expected < 0) expected = 0;
    const uint32_t before = s->next_id;
    uint32_t count = s->dir == QXDR_DECODE ? 0 : uint32_t(*array ? expected : 0);
    uint32_t bound = expected > 0 ? uint32_t(expected) : 1;
    void* p = *array;
    // A table with cells writes the arrays it has no elements for (the gaps
    // and lines of a single row or column) as arrays of count 0, not as
    // null: the field's own address stands for the array in the stream.
    const bool empty_of_sized = s->dir == QXDR_ENCODE && !p && needed && expected == 0;
    if (empty_of_sized) p = static_cast<void*>(array);
    int st = qxdr_shared_array(s, &p, &count, bound, sizeof(T), coder);
    if (empty_of_sized) p = nullptr;
    *array = static_cast<T*>(p);
    if (st) return failed(st, line);
    if (s->dir != QXDR_DECODE) return 0;
    // Every array is the table's own: one met before in the file (another
    // array of this table or of another) would be freed twice.
    if (*array && s->next_id == before) {
        *array = nullptr;
        return failed(QXDR_ERR_RECORD_ID, line);
    }
    if (*array && int(count) != expected) {
        // Freed here by its real count: the record's clean-up would take
        // the count from the rows and columns.
        const bool above = int(count) > expected;
        s->dir = QXDR_FREE;
        qxdr_shared_array(s, &p, &count, 0, sizeof(T), coder);
        s->dir = QXDR_DECODE;
        *array = nullptr;
        // More elements than the table has room for is a count above the
        // field's bound (the bound of an array the table has no elements
        // for cannot be 0: that would leave its count unbounded).
        if (above) return failed(QXDR_ERR_BOUND, line);
        return QXDR_ERR_TYPE;
    }
    if (!*array && needed && expected > 0) return failed(QXDR_ERR_TYPE, line);
    return 0;
}

}  // namespace

int table_qxdr_record(QxdrStream* s, TableChart* t) {
    FIELD(101, qxdr_type_code(s, TBL_TYPE_CODE));
    FIELD(103, qxdr_u_short(s, &t->rows));
    FIELD(104, qxdr_u_short(s, &t->cols));
    if (s->dir == QXDR_DECODE) {
        // No more rows or columns than the new-table dialog allows, and
        // never rows without columns or the other way round.
        const bool rows_bad = t->rows > TBL_MAX_ROWS;
        if (rows_bad || t->cols > TBL_MAX_COLS) {
            t->rows = t->cols = 0;
            return failed(QXDR_ERR_BOUND, rows_bad ? 103 : 104);
        }
        if ((t->rows == 0) != (t->cols == 0)) {
            t->rows = t->cols = 0;
            return failed(QXDR_ERR_TYPE, 104);
        }
    }
    const int rows = t->rows, cols = t->cols, cells = rows * cols;
    const bool sized = cells > 0;
    FIELD(105, qxdr_enum(s, reinterpret_cast<int32_t*>(&t->flags)));
    FIELD(116, qxdr_enum(s, &t->justification));
    if (s->dir == QXDR_DECODE && (t->justification < 0 || t->justification > 3)) return failed(QXDR_ERR_TYPE, 116);
    FIELD(117, qxdr_enum(s, &t->valign));
    if (s->dir == QXDR_DECODE && (t->valign < 0 || t->valign > 2)) return failed(QXDR_ERR_TYPE, 117);
    if (int st = counted(s, &t->cellTexts, cells, sized, text_elem, 125)) return st;
    if (s->dir == QXDR_DECODE)
        for (int i = 0; t->cellTexts && i < cells; i++)
            if (!t->cellTexts[i]) return failed(QXDR_ERR_TYPE, 125);
    int line = 129;
    for (float* f : {&t->width, &t->height, &t->x, &t->y, &t->innerWidth, &t->innerHeight, &t->innerX, &t->innerY})
        FIELD(line++, qxdr_float(s, f));
    if (int st = counted(s, &t->colWidths, cols, sized, float_elem, 143)) return st;
    if (int st = counted(s, &t->rowHeights, rows, sized, float_elem, 152)) return st;
    if (int st = counted(s, &t->colGaps, cols - 1, sized, float_elem, 161)) return st;
    if (int st = counted(s, &t->rowGaps, rows - 1, sized, float_elem, 170)) return st;
    for (int k = 0; k < 3; k++) FIELD(174 + k, qxdr_float(s, &t->titleHeights[k]));
    for (int k = 0; k < 3; k++) FIELD(177 + k, qxdr_float(s, &t->titleGaps[k]));
    if (int st = counted(s, &t->cellObjects, cells, sized, object_elem, 187)) return st;
    if (int st = counted(s, &t->colLines, cols - 1, sized, object_elem, 196)) return st;
    if (int st = counted(s, &t->rowLines, rows - 1, sized, object_elem, 205)) return st;
    FIELD(209, ob_QxdrObjectRef(s, &t->container));
    for (int k = 0; k < 3; k++) FIELD(210 + k, ob_QxdrObjectRef(s, &t->titleObjects[k]));
    for (int k = 0; k < 3; k++) FIELD(214 + k, ob_QxdrObjectRef(s, &t->titleLines[k]));
    for (int e = 0; e < 4; e++) {
        FIELD(219, ob_QxdrObjectRef(s, &t->edges[e]));
        FIELD(220, qxdr_float(s, &t->edgeWidths[e]));
    }
    return 0;
}

int qxdr_table(QxdrStream* s, TableChart** t) {
    return pres_QxdrOwned(s, reinterpret_cast<void**>(t), [](QxdrStream* st, void** pp) {
        return qxdr_reference(st, pp, sizeof(TableChart), [](QxdrStream* s2, void* v) {
            return table_qxdr_record(s2, static_cast<TableChart*>(v));
        });
    });
}
