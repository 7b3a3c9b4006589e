// ds_eval.cpp - the formula evaluator: one dispatch over value kinds, the
// operators, the function table and the helpers the functions share.
//
// The evaluator never changes the tree it evaluates except for the cached
// result of NOW and RAND.  Its nesting is bounded: defined names and
// INDIRECT texts by DS_DEPTH_LIMIT, all nested evaluations (chains of
// references included) by DS_EVAL_DEPTH_LIMIT; a chain deeper than that
// reads the cell's previous value, as a circular chain does, and later
// passes of the recalculation carry the values on.
#include <cmath>
#include <cstring>
#include <utility>
#include "chart/datasheet/ds_func_internal.h"
#include "core/util_str.h"
#include "kit/glx_mem.h"

// ---- The function table (sorted by name; id - 15 is the position) ----------

const FunctionEntry ds_FunctionTable[] = {
    {"ABS", "s", 15, 1, "num", fn_abs},
    {"ACOS", "s", 16, 1, "num", fn_acos},
    {"AND", "sl", 17, 1, "num/bool_t[,num/bool_t,...]", fn_and},
    {"AREAS", "sl", 18, 1, "range[,range,...]", fn_areas},
    {"ASIN", "s", 19, 1, "num", fn_asin},
    {"ATAN", "s", 20, 1, "num", fn_atan},
    {"ATAN2", "ss", 21, 1, "num,num", fn_atan2},
    {"AVERAGE", "sl", 22, 1, "num[,num,...]", fn_average},
    {"CELL", "ss", 23, 0, "row,col", nullptr},
    {"CHAR", "s", 24, 1, "num", fn_char},
    {"CHOOSE", "sl", 25, 1, "index,val[,val,...]", fn_choose},
    {"CLEAN", "s", 26, 1, "str", fn_clean},
    {"CODE", "s", 27, 1, "val", fn_code},
    {"COLUMN", "S", 28, 1, "ref", fn_column},
    {"COLUMNS", "s", 29, 1, "range", fn_columns},
    {"COS", "s", 30, 1, "num", fn_cos},
    {"COUNT", "sl", 31, 1, "val[,val,...]", fn_count},
    {"COUNTA", "sl", 32, 1, "val[,val,...]", fn_counta},
    {"DATE", "sss", 33, 1, "year,month,day", fn_date},
    {"DATEVALUE", "s", 34, 1, "datestr", fn_datevalue},
    {"DAVERAGE", "sss", 35, 0, "...", nullptr},
    {"DAY", "s", 36, 1, "date", fn_day},
    {"DCOUNT", "sss", 37, 0, "...", nullptr},
    {"DCOUNTA", "sss", 38, 0, "...", nullptr},
    {"DDB", "ssss", 39, 1, "cost,salv,life,per", fn_ddb},
    {"DMAX", "sss", 40, 0, "...", nullptr},
    {"DMIN", "sss", 41, 0, "...", nullptr},
    {"DOLLAR", "sS", 42, 1, "num[,ndigits]", fn_dollar},
    {"DPRODUCT", "sss", 43, 0, "...", nullptr},
    {"DSTDEV", "sss", 44, 0, "...", nullptr},
    {"DSTDEVP", "sss", 45, 0, "...", nullptr},
    {"DSUM", "sss", 46, 0, "...", nullptr},
    {"DVAR", "sss", 47, 0, "...", nullptr},
    {"DVARP", "sss", 48, 0, "...", nullptr},
    {"EXACT", "ss", 49, 1, "str,str", fn_exact},
    {"EXP", "s", 50, 1, "num", fn_exp},
    {"FACT", "s", 51, 1, "num", fn_fact},
    {"FALSE", "", 52, 1, "", fn_false},
    {"FIND", "ssS", 53, 1, "findstr,target[,at]", fn_find},
    {"FIXED", "sS", 54, 1, "num[,ndigits]", fn_fixed},
    {"FV", "sssSS", 55, 1, "rate,nper,pmt[,pv,type]", fn_fv},
    {"GROWTH", "sss", 56, 0, "...", nullptr},
    {"HLOOKUP", "sss", 57, 1, "val,ref,index", fn_hlookup},
    {"HOUR", "s", 58, 1, "date", fn_hour},
    {"IF", "ssS", 59, 1, "bool_t,then-expr,else-expr", fn_if},
    {"INDEX", "ssss", 60, 0, "...", nullptr},
    {"INDIRECT", "ss", 61, 1, "str-expr,bool_t", fn_indirect},
    {"INT", "s", 62, 1, "num", fn_int},
    {"IPMT", "ssssSS", 63, 1, "rate,per,nper,pv[,fv,type]", fn_ipmt},
    {"IRR", "sS", 64, 1, "range[,guess]", fn_irr},
    {"ISBLANK", "s", 65, 1, "val", fn_isblank},
    {"ISERR", "s", 66, 1, "val", fn_iserr},
    {"ISERROR", "s", 67, 1, "val", fn_iserror},
    {"ISLOGICAL", "s", 68, 1, "val", fn_islogical},
    {"ISNA", "s", 69, 1, "val", fn_isna},
    {"ISNONTEXT", "s", 70, 1, "val", fn_isnontext},
    {"ISNUMBER", "s", 71, 1, "val", fn_isnumber},
    {"ISREF", "s", 72, 1, "val", fn_isref},
    {"ISTEXT", "s", 73, 1, "val", fn_istext},
    {"LEFT", "sS", 74, 1, "str[,index]", fn_left},
    {"LEN", "s", 75, 1, "str", fn_len},
    {"LINEST", "ss", 76, 0, "...", nullptr},
    {"LN", "s", 77, 1, "num", fn_ln},
    {"LOG", "sS", 78, 1, "num", fn_log},
    {"LOG10", "s", 79, 1, "num", fn_log10},
    {"LOGEST", "ss", 80, 0, "...", nullptr},
    {"LOOKUP", "ssS", 81, 1, "val,ref[,resultref]", fn_lookup},
    {"LOWER", "s", 82, 1, "str", fn_lower},
    {"MATCH", "ssS", 83, 1, "val,ref[,type]", fn_match},
    {"MAX", "sl", 84, 1, "num[,num,...]", fn_max},
    {"MDETERM", "s", 85, 0, "...", nullptr},
    {"MID", "sss", 86, 1, "str,fromindex[,toindex]", fn_mid},
    {"MIN", "sl", 87, 1, "num[,num,...]", fn_min},
    {"MINUTE", "s", 88, 1, "date", fn_minute},
    {"MINVERSE", "s", 89, 0, "...", nullptr},
    {"MIRR", "sss", 90, 1, "range,safe,risk", fn_mirr},
    {"MMULT", "ss", 91, 0, "...", nullptr},
    {"MOD", "ss", 92, 1, "num,num", fn_mod},
    {"MONTH", "s", 93, 1, "date", fn_month},
    {"N", "s", 94, 1, "num/bool_t", fn_n},
    {"NA", "", 95, 1, "", fn_na},
    {"NOT", "s", 96, 1, "num", fn_not},
    {"NOW", "", 97, 1, "", fn_now},
    {"NPER", "sssSS", 98, 1, "rate,pmt,pv[,fv,type]", fn_nper},
    {"NPV", "sl", 99, 1, "val[,val,...]", fn_npv},
    {"OR", "sl", 100, 1, "num/bool_t[,num/bool_t,...]", fn_or},
    {"PI", "", 101, 1, "", fn_pi},
    {"PMT", "sssSS", 102, 1, "rate,nper,pv[,fv,type]", fn_pmt},
    {"PPMT", "ssssSS", 103, 1, "rate,per,nper,pv[,fv,type]", fn_ppmt},
    {"PRODUCT", "s", 104, 0, "...", nullptr},
    {"PROPER", "s", 105, 1, "str", fn_proper},
    {"PV", "sssSS", 106, 1, "rate,nper,pmt[,fv,type]", fn_pv},
    {"RAND", "", 107, 1, "", fn_rand},
    {"RATE", "sssSSS", 108, 1, "nper,pmt,pv[,fv,type]", fn_rate},
    {"REPLACE", "ssss", 109, 1, "str,from,to,with", fn_replace},
    {"REPT", "ss", 110, 1, "str,ntimes", fn_rept},
    {"RIGHT", "sS", 111, 1, "str[,from]", fn_right},
    {"ROUND", "ss", 112, 1, "num,ndigits", fn_round},
    {"ROW", "S", 113, 1, "ref", fn_row},
    {"ROWS", "s", 114, 1, "range", fn_rows},
    {"SEARCH", "ssS", 115, 1, "str,searchstr[,from]", fn_search},
    {"SECOND", "s", 116, 1, "date", fn_second},
    {"SIGN", "s", 117, 1, "num", fn_sign},
    {"SIN", "s", 118, 1, "num", fn_sin},
    {"SLN", "sss", 119, 1, "cost,salv,life", fn_sln},
    {"SQRT", "s", 120, 1, "num", fn_sqrt},
    {"STDEV", "sl", 121, 1, "num[,num,...]", fn_stdev},
    {"STDEVP", "sl", 122, 1, "num[,num,...]", fn_stdevp},
    {"SUBSTITUTE", "sssS", 123, 1, "str,change,to[,ntimes]", fn_substitute},
    {"SUM", "sl", 124, 1, "num[,num,...]", fn_sum},
    {"SYD", "ssss", 125, 1, "cost,salv,life,per", fn_syd},
    {"T", "s", 126, 1, "num/bool_t", fn_t},
    {"TAN", "s", 127, 1, "num", fn_tan},
    {"TEXT", "ss", 128, 1, "num,format", fn_text},
    {"TIME", "sss", 129, 1, "hour,min,sec", fn_time},
    {"TIMEVALUE", "s", 130, 1, "timestr", fn_timevalue},
    {"TRANSPOSE", "s", 131, 0, "...", nullptr},
    {"TREND", "sss", 132, 0, "...", nullptr},
    {"TRIM", "s", 133, 1, "str", fn_trim},
    {"TRUE", "", 134, 1, "", fn_true},
    {"TRUNC", "s", 135, 1, "num", fn_trunc},
    {"TYPE", "s", 136, 1, "val", fn_type},
    {"UPPER", "s", 137, 1, "str", fn_upper},
    {"VALUE", "s", 138, 0, "...", nullptr},
    {"VAR", "sl", 139, 1, "num[,num,...]", fn_var},
    {"VARP", "sl", 140, 1, "num[,num,...]", fn_varp},
    {"VLOOKUP", "sss", 141, 1, "val,range,resultrange", fn_vlookup},
    {"WEEKDAY", "s", 142, 1, "date", fn_weekday},
    {"YEAR", "s", 143, 1, "date", fn_year},
};
// The count comes from the array itself, and the binary search in ds_FunctionFind takes its upper
// bound from it.
const int ds_FunctionCount = (int)(sizeof ds_FunctionTable / sizeof ds_FunctionTable[0]);
// Ids run from 15 to 143 without a gap, which makes 129 rows. The assertion catches an added or
// dropped row, but not two swapped ones: ds_FunctionById trusts the position and ds_FunctionFind
// trusts the name order, so both orders must hold together.
static_assert(sizeof ds_FunctionTable / sizeof ds_FunctionTable[0] == 129, "the table has 129 functions");

// Finds a function by name in any mix of ASCII case; the name need not be terminated, since length
// bounds it. "sum" becomes "SUM" and is found at position 109, id 124. A row with a null fn is
// found as well, so such a name is known here and only its evaluation gives an error.
const FunctionEntry* ds_FunctionFind(const char* name, size_t length) {
    if (!name || length == 0 || length > 16) return nullptr;
    char key[17];
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        key[i] = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
    // The key has room for the 16 characters let through above and this terminator, which strcmp
    // needs.
    key[length] = 0;
    int lo = 0, hi = ds_FunctionCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        // strcmp orders by character code, so the table must be sorted the same way: "LOG10"
        // stands before "LOGEST" because digits come before letters.
        int c = strcmp(key, ds_FunctionTable[mid].name);
        if (c == 0) return &ds_FunctionTable[mid];
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return nullptr;
}

// Looks the entry up by position instead of searching: id 124 gives position 109, "SUM". The range
// check keeps operator ids and stray ids from indexing outside the table.
const FunctionEntry* ds_FunctionById(uint32_t id) {
    if (id < DS_FIRST_FUNCTION || id > DS_LAST_FUNCTION) return nullptr;
    return &ds_FunctionTable[id - DS_FIRST_FUNCTION];
}

// These three accessors accept the null that a failed lookup returns, so a caller can chain them
// without a test of its own; an id of 0 means no function.
const char* ds_FunctionName(const FunctionEntry* f) { return f ? f->name : nullptr; }
const char* ds_FunctionSignature(const FunctionEntry* f) { return f ? f->signature : nullptr; }
uint32_t ds_FunctionId(const FunctionEntry* f) { return f ? f->id : 0; }

// ---- Results and arguments ----------------------------------------------------

CellValue* ds_Error(int32_t code) { return ds_ValueNewInteger(DS_ERROR, code); }

// Every numeric result must fit a float as well as a double: 1e39 is a finite double but exceeds
// the float range of about 3.4e38, so it becomes DS_ERR_NUM. A NaN or an infinity from the
// arithmetic ends the same way, which is why the operators need no check of their own.
CellValue* ds_Number(double number) {
    if (!std::isfinite(number) || !std::isfinite((float)number)) return ds_Error(DS_ERR_NUM);
    return ds_ValueNewNumber(number);
}

CellValue* ds_Boolean(bool truth) { return ds_ValueNewInteger(DS_BOOLEAN, truth ? 1 : 0); }

// Copies length bytes and adds the terminator, so text may be a slice of a longer string. When
// memory runs out the result is DS_ERR_NULL.
CellValue* ds_TextResult(const char* text, size_t length) {
    char* t = (char*)glx_MemTryAlloc(length + 1);
    if (!t) return ds_Error(DS_ERR_NULL);
    memcpy(t, text, length);
    t[length] = 0;
    CellValue* v = ds_ValueNewText(DS_TEXT, t);
    // The new value takes over the buffer; only when no value was made does the buffer still
    // belong to this function.
    if (!v) {
        glx_MemFree(t);
        return ds_Error(DS_ERR_NULL);
    }
    return v;
}

int ds_ArgCount(const CellValue* call) { return call ? call->count : 0; }

// Evaluates argument i at the formula's cell; the caller frees the result. Null stands for an
// argument that was left out or lies past the count, which is different from an argument that
// evaluates to an error. With mode 0 a range comes back as a range, otherwise it is reduced to one
// cell.
CellValue* ds_Arg(CellValue* call, int column, int row, CellStore* store, int mode, int i) {
    if (!call || i < 0 || i >= call->count || !call->args[i]) return nullptr;
    return ds_Evaluate(call->args[i], column, row, store, mode);
}

// Accepts a DS_NUMBER only: a text, a boolean, an error or a missing argument gives false and
// leaves *out as it was. A reference to a cell that does not exist counts as 0, because ds_ValueAt
// reads it so.
bool ds_ArgNumber(CellValue* call, int column, int row, CellStore* store, int mode, int i, double* out) {
    CellValue* v = ds_Arg(call, column, row, store, mode, i);
    bool ok = v && v->kind == DS_NUMBER;
    if (ok) *out = v->number;
    ds_ValueFree(v);
    return ok;
}

// The fallback stands in for an omitted argument only. One that is present but not a number still
// fails, so a wrong optional argument is not silently replaced.
bool ds_ArgNumberOr(CellValue* call, int column, int row, CellStore* store, int mode, int i,
                    double fallback, double* out) {
    // The count is tested first, so args is not touched for a null call or an index past the end.
    if (i >= ds_ArgCount(call) || !call->args[i]) {
        *out = fallback;
        return true;
    }
    return ds_ArgNumber(call, column, row, store, mode, i, out);
}

// Hands over the whole text value, which the caller frees. Null covers both a missing argument and
// one of another kind; the caller cannot tell them apart.
CellValue* ds_ArgText(CellValue* call, int column, int row, CellStore* store, int mode, int i) {
    CellValue* v = ds_Arg(call, column, row, store, mode, i);
    if (v && v->kind == DS_TEXT) return v;
    ds_ValueFree(v);
    return nullptr;
}

// A relative corner holds an offset from the formula's cell, an absolute one the coordinate
// itself, and column and row are flagged separately. For a formula at column 3, row 5, a relative
// corner of (-2, -4) is column 1, row 1. The result is not clipped and may lie outside the sheet.
void ds_ResolveRange(const CellRange& r, int column, int row, int* c1, int* r1, int* c2, int* r2) {
    *c1 = (r.first.flags & DS_REF_COL_ABS) ? r.first.column : column + r.first.column;
    *r1 = (r.first.flags & DS_REF_ROW_ABS) ? r.first.row : row + r.first.row;
    *c2 = (r.second.flags & DS_REF_COL_ABS) ? r.second.column : column + r.second.column;
    *r2 = (r.second.flags & DS_REF_ROW_ABS) ? r.second.row : row + r.second.row;
    // Corners in either order make the same range (A5:A1 is A1:A5).
    if (*c1 > *c2) std::swap(*c1, *c2);
    // Columns and rows are swapped independently, so C1:A5 becomes A1:C5.
    if (*r1 > *r2) std::swap(*r1, *r2);
}

// Reads one cell as a value the caller frees. An address outside the sheet gives DS_ERR_REF, and a
// cell that does not exist reads as 0.
CellValue* ds_ValueAt(CellStore* store, int column, int row, int mode) {
    if (!ds_AddressValid(column, row)) return ds_Error(DS_ERR_REF);
    Cell* cell = ds_CellGet(store, column, row);
    if (!cell) return ds_ValueNewNumber(0);
    // At the depth limit a cell not yet stamped with the current generation is not recalculated,
    // as that would nest deeper; its previous value is used, or 0 when it has none.
    if (cell->stamp != store->generation && store->eval_depth >= DS_EVAL_DEPTH_LIMIT)
        return cell->value ? ds_ValueCopy(cell->value) : ds_ValueNewNumber(0);
    return ds_CellRecalc(cell, store, mode);
}

// Walks the existing cells of a range row by row.  The cell index's
// second list runs in row order, which keeps a walk over a large, sparse
// range proportional to its cells rather than its area.
static int walk_range(const CellRange& r, int column, int row, CellStore* store, int mode,
                      DsItemFn fn, void* data) {
    int c1, r1, c2, r2;
    ds_ResolveRange(r, column, row, &c1, &r1, &c2, &r2);
    // Relative corners can resolve to places off the sheet. Clipping drops that part, so rows -2
    // to 4 are walked as 1 to 4, and a range wholly outside leaves the loops empty.
    if (c1 < 1) c1 = 1;
    if (r1 < 1) r1 = 1;
    if (c2 > DS_MAX_COLUMN) c2 = DS_MAX_COLUMN;
    if (r2 > DS_MAX_ROW) r2 = DS_MAX_ROW;
    for (int y = r1; y <= r2; ++y) {
        for (int x = c1; x <= c2; ++x) {
            Cell* cell = ds_CellGet(store, x, y);
            // Inside a range, cells that do not exist are skipped, whereas a single reference to
            // one yields 0. With only A1 present, A1:A3 delivers one item and not three, which
            // matters to functions that count or average.
            if (!cell) continue;
            CellValue* v = ds_ValueAt(store, x, y, mode);
            int stop = v ? fn(v, data) : 0;
            // The value is freed as soon as fn returns, so fn must copy whatever it wants to keep.
            ds_ValueFree(v);
            if (stop) return stop;
        }
    }
    return 0;
}

static int walk_arg(CellValue* call, int i, int column, int row, CellStore* store, int mode,
                    DsItemFn fn, void* data) {
    // Mode 0 keeps a range, also one reached through a defined name, from being cut down to one
    // cell; the caller's mode is used for the cells inside it. Any other value, errors included,
    // goes to fn as a single item.
    CellValue* v = ds_Arg(call, column, row, store, 0, i);
    if (!v) return 0;
    int stop;
    if (v->kind == DS_RANGE) stop = walk_range(v->range, column, row, store, mode, fn, data);
    else stop = fn(v, data);
    ds_ValueFree(v);
    return stop;
}

// Feeds the items of all arguments from first on to fn, which gathers its result in data. A
// nonzero return from fn ends the whole walk, not just the current range.
void ds_WalkItems(CellValue* call, int first, int column, int row, CellStore* store, int mode,
                  DsItemFn fn, void* data) {
    for (int i = first; i < ds_ArgCount(call); ++i)
        if (walk_arg(call, i, column, row, store, mode, fn, data)) return;
}

void ds_WalkItemsOf(CellValue* call, int arg, int column, int row, CellStore* store, int mode,
                    DsItemFn fn, void* data) {
    walk_arg(call, arg, column, row, store, mode, fn, data);
}

// ---- Operators --------------------------------------------------------------

static CellValue* numeric_operator(CellValue* call, int column, int row, CellStore* store, int mode) {
    double a = 0, b = 0;
    bool ok = ds_ArgNumber(call, column, row, store, mode, 0, &a);
    // The one-operand operators must keep ids below DS_OP_POWER; renumbering them would change how
    // many operands are read.
    bool two = call->id >= DS_OP_POWER;
    // The second operand is evaluated even after a bad first one.
    if (two && !ds_ArgNumber(call, column, row, store, mode, 1, &b)) ok = false;
    // An operand that is itself an error also ends here, so (1/0)+2 gives DS_ERR_VALUE and not
    // DS_ERR_DIV0.
    if (!ok) return ds_Error(DS_ERR_VALUE);
    switch (call->id) {
    case DS_OP_NEGATE: return ds_Number(-a);
    case DS_OP_PERCENT: return ds_Number(a / 100.0);
    case DS_OP_POWER:
        // 0 to a positive power is 0; 0 to 0 or to a negative power is
        // outside the domain.
        if (a == 0) return b > 0 ? ds_Number(0) : ds_Error(DS_ERR_NUM);
        // A negative base with a fractional exponent makes pow return NaN, which ds_Number turns
        // into DS_ERR_NUM.
        return ds_Number(pow(a, b));
    case DS_OP_MULTIPLY: return ds_Number(a * b);
    case DS_OP_DIVIDE: return b == 0 ? ds_Error(DS_ERR_DIV0) : ds_Number(a / b);
    case DS_OP_ADD: return ds_Number(a + b);
    case DS_OP_SUBTRACT: return ds_Number(a - b);
    default: return ds_Error(DS_ERR_VALUE);
    }
}

// Joins two texts without converting other kinds: "a"&5 gives DS_ERR_VALUE. All paths meet at the
// end, where both operands are freed.
static CellValue* concat_operator(CellValue* call, int column, int row, CellStore* store, int mode) {
    CellValue* a = ds_ArgText(call, column, row, store, mode, 0);
    CellValue* b = ds_ArgText(call, column, row, store, mode, 1);
    CellValue* r;
    if (!a || !b) {
        r = ds_Error(DS_ERR_VALUE);
    } else {
        size_t la = strlen(a->text), lb = strlen(b->text);
        // The limit counts stored bytes without the terminator; a result of exactly DS_TEXT_LIMIT
        // bytes is still accepted.
        if (la + lb > DS_TEXT_LIMIT) {
            r = ds_Error(DS_ERR_VALUE);
        } else {
            char* t = (char*)glx_MemTryAlloc(la + lb + 1);
            if (t) {
                memcpy(t, a->text, la);
                memcpy(t + la, b->text, lb + 1);
            }
            r = t ? ds_ValueNewText(DS_TEXT, t) : nullptr;
            if (!r) {
                glx_MemFree(t);
                r = ds_Error(DS_ERR_NULL);
            }
        }
    }
    ds_ValueFree(a);
    ds_ValueFree(b);
    return r;
}

static CellValue* compare_operator(CellValue* call, int column, int row, CellStore* store, int mode) {
    CellValue* a = ds_Arg(call, column, row, store, mode, 0);
    CellValue* b = ds_Arg(call, column, row, store, mode, 1);
    int direction = 0, inclusive = 1;
    switch (call->id) {
    case DS_OP_EQ: direction = 0; inclusive = 1; break;
    case DS_OP_NE: direction = 0; inclusive = 0; break;
    case DS_OP_LT: direction = -1; inclusive = 0; break;
    case DS_OP_LE: direction = -1; inclusive = 1; break;
    case DS_OP_GT: direction = 1; inclusive = 0; break;
    case DS_OP_GE: direction = 1; inclusive = 1; break;
    }
    // A missing operand makes the comparison false for every operator, DS_OP_NE included.
    bool r = a && b && ds_ValueCompare(a, b, direction, inclusive);
    ds_ValueFree(a);
    ds_ValueFree(b);
    return ds_Boolean(r);
}

// ---- Dispatch -----------------------------------------------------------------

static CellValue* evaluate_reference(const CellRef& ref, int column, int row, CellStore* store, int mode) {
    // An offset of column -1, row 0 read from column 2, row 3 means column 1, row 3. A target off
    // the sheet is left to ds_ValueAt, which returns DS_ERR_REF.
    int c = (ref.flags & DS_REF_COL_ABS) ? ref.column : column + ref.column;
    int r = (ref.flags & DS_REF_ROW_ABS) ? ref.row : row + ref.row;
    return ds_ValueAt(store, c, r, mode);
}

static CellValue* evaluate_range(CellValue* node, int column, int row, CellStore* store, int mode) {
    // The copy keeps its corners unresolved, so whoever receives it must resolve them against the
    // same formula cell, as walk_arg does.
    if (mode == 0) return ds_ValueCopy(node);
    int c1, r1, c2, r2;
    ds_ResolveRange(node->range, column, row, &c1, &r1, &c2, &r2);
    // Implicit intersection with the formula's own row or column.
    if (c1 == c2 && row >= r1 && row <= r2) return ds_ValueAt(store, c1, row, mode);
    // A formula at column 3, row 7 that uses A1:D1 as a single value reads C1.
    if (r1 == r2 && column >= c1 && column <= c2) return ds_ValueAt(store, column, r1, mode);
    // A block of several rows and columns, or a formula beside neither the row nor the column
    // span, picks out no single cell.
    return ds_Error(DS_ERR_REF);
}

static CellValue* evaluate_name(CellValue* node, int column, int row, CellStore* store, int mode) {
    CellValue* defined = ds_NameFind(store, node->text);
    if (!defined || store->depth >= DS_DEPTH_LIMIT) return ds_Error(DS_ERR_NAME);
    store->depth++;
    // The definition is evaluated at the cell that uses the name, so its relative references move
    // with the user of the name.
    CellValue* r = ds_Evaluate(defined, column, row, store, mode);
    store->depth--;
    // A name that leads back to itself ends in the depth bound, whose
    // #NAME? is then the result of the whole chain.
    return r;
}

static CellValue* evaluate_call(CellValue* node, int column, int row, CellStore* store, int mode) {
    if (node->cached) {
        // NOW and RAND must give the same value throughout the repeated passes, or cells depending
        // on them would change each time. The kept copy is therefore reused while iteration is
        // above 0, and dropped and computed afresh at 0.
        if (store->iteration > 0) return ds_ValueCopy(node->cached);
        ds_ValueFree(node->cached);
        node->cached = nullptr;
    }
    // These tests rely on the operator ids being contiguous, from DS_OP_NEGATE to DS_OP_SUBTRACT
    // and from DS_OP_EQ to DS_OP_NE.
    if (node->id >= DS_OP_NEGATE && node->id <= DS_OP_SUBTRACT) return numeric_operator(node, column, row, store, mode);
    if (node->id == DS_OP_CONCAT) return concat_operator(node, column, row, store, mode);
    if (node->id >= DS_OP_EQ && node->id <= DS_OP_NE) return compare_operator(node, column, row, store, mode);
    const FunctionEntry* f = ds_FunctionById(node->id);
    // A table row with a null fn, such as "MMULT", yields DS_ERR_NA before any argument is
    // evaluated.
    if (!f || !f->fn) return ds_Error(DS_ERR_NA);
    // The function receives the unevaluated call and fetches its arguments itself, so it can leave
    // some of them out.
    CellValue* r = f->fn(node, column, row, store, mode);
    if (r && (node->id == DS_ID_NOW || node->id == DS_ID_RAND)) node->cached = ds_ValueCopy(r);
    return r;
}

// Evaluates one node and, through the helpers, the nodes below it. Constants are copied too, so
// the caller may free every result without harming the tree.
CellValue* ds_Evaluate(CellValue* node, int column, int row, CellStore* store, int mode) {
    if (!node || !store) return ds_Error(DS_ERR_VALUE);
    // This bound lies DS_DEPTH_LIMIT above the one in ds_ValueAt: a chain of references is cut
    // there first, and the margin leaves the last cell's own operators and names room to finish.
    if (store->eval_depth >= DS_EVAL_DEPTH_LIMIT + DS_DEPTH_LIMIT) return ds_Error(DS_ERR_VALUE);
    store->eval_depth++;
    CellValue* r;
    switch (node->kind) {
    case DS_TEXT:
    case DS_NUMBER:
    case DS_BOOLEAN:
    case DS_ERROR: r = ds_ValueCopy(node); break;
    case DS_NAME: r = evaluate_name(node, column, row, store, mode); break;
    case DS_REFERENCE: r = evaluate_reference(node->range.first, column, row, store, mode); break;
    case DS_RANGE: r = evaluate_range(node, column, row, store, mode); break;
    case DS_CALL: r = evaluate_call(node, column, row, store, mode); break;
    default: r = ds_Error(DS_ERR_VALUE); break;
    }
    // Every case must reach this line. A return from inside the switch would leave the depth
    // raised, and later evaluations would run into the limit too early.
    store->eval_depth--;
    return r;
}
