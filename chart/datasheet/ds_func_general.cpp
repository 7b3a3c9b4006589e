// ds_func_general.cpp - the general functions of the formula language:
// mathematics, logic, information, references and lookups, statistics.
//
// Each function evaluates its arguments once, left to right, frees them,
// and returns a new value; a wrong argument kind gives #VALUE!.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "chart/datasheet/ds_func_internal.h"

// Computes formula results from a call node, the address of the formula's cell and the cell store.
// Many of the public functions only hand a flag or a function pointer to a shared static worker,
// which fetches arguments through the ds_Arg helpers and wraps its answer with ds_Number,
// ds_Boolean or ds_Error. Lookups turn an argument into a Table, scan its existing cells for a key
// and read the result cell by address. Statistics gather a Totals record over the item walk. The
// store is the shared state: cells are read from it, and INDIRECT raises and lowers its depth
// counter around a nested evaluation.
#define FN_ARGS CellValue* call, int column, int row, CellStore* store, int mode
// Expands to the parameter names that FN_ARGS declares, in the same order, so it works only inside
// a function declared with FN_ARGS. A change to one macro needs the same change in the other and
// in DsFunction.
#define PASS call, column, row, store, mode

// When this returns false, callers give up before they read out; the || chains below depend on
// that order of tests.
static bool num(FN_ARGS, int i, double* out) { return ds_ArgNumber(call, column, row, store, mode, i, out); }

// ---- Mathematics ------------------------------------------------------------

typedef double (*MathFn)(double);

// fn gets no range check here. A result that is not finite, such as exp(1000), becomes #NUM!
// inside ds_Number.
static CellValue* one_number(FN_ARGS, MathFn fn) {
    double x;
    if (!num(PASS, 0, &x)) return ds_Error(DS_ERR_VALUE);
    return ds_Number(fn(x));
}

static double sign_of(double x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }
// INT rounds down and TRUNC rounds toward zero, so they differ below zero: INT(-2.5) is -3 and
// TRUNC(-2.5) is -2.
static double floor_of(double x) { return floor(x); }
static double trunc_of(double x) { return trunc(x); }
static double abs_of(double x) { return fabs(x); }
static double exp_of(double x) { return exp(x); }
static double sin_of(double x) { return sin(x); }
static double cos_of(double x) { return cos(x); }
static double tan_of(double x) { return tan(x); }
static double atan_of(double x) { return atan(x); }

CellValue* fn_abs(FN_ARGS) { return one_number(PASS, abs_of); }
CellValue* fn_int(FN_ARGS) { return one_number(PASS, floor_of); }
CellValue* fn_trunc(FN_ARGS) { return one_number(PASS, trunc_of); }
CellValue* fn_sign(FN_ARGS) { return one_number(PASS, sign_of); }
CellValue* fn_exp(FN_ARGS) { return one_number(PASS, exp_of); }
CellValue* fn_sin(FN_ARGS) { return one_number(PASS, sin_of); }
CellValue* fn_cos(FN_ARGS) { return one_number(PASS, cos_of); }
CellValue* fn_tan(FN_ARGS) { return one_number(PASS, tan_of); }
CellValue* fn_atan(FN_ARGS) { return one_number(PASS, atan_of); }

CellValue* fn_sqrt(FN_ARGS) {
    double x;
    // A negative argument is caught here as #VALUE!; left to sqrt it would give a NaN, which
    // ds_Number reports as #NUM!.
    if (!num(PASS, 0, &x) || x < 0) return ds_Error(DS_ERR_VALUE);
    return ds_Number(sqrt(x));
}

CellValue* fn_ln(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x) || x <= 0) return ds_Error(DS_ERR_VALUE);
    return ds_Number(log(x));
}

CellValue* fn_log10(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x) || x <= 0) return ds_Error(DS_ERR_VALUE);
    return ds_Number(log10(x));
}

// Both arguments are evaluated even if the first fails, and ok gathers the outcome. LOG(8,2) is
// log(8) / log(2) = 2.079 / 0.693 = 3.
CellValue* fn_log(FN_ARGS) {
    double x, base;
    bool ok = num(PASS, 0, &x);
    if (!ds_ArgNumberOr(PASS, 1, 10, &base)) ok = false;
    // ok is tested first because x or base may be unset otherwise. A base of 1 has logarithm 0 and
    // would divide by zero.
    if (!ok || x <= 0 || base <= 0 || log(base) == 0) return ds_Error(DS_ERR_VALUE);
    return ds_Number(log(x) / log(base));
}

CellValue* fn_asin(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x)) return ds_Error(DS_ERR_VALUE);
    if (x < -1 || x > 1) return ds_Error(DS_ERR_NUM);
    return ds_Number(asin(x));
}

CellValue* fn_acos(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x)) return ds_Error(DS_ERR_VALUE);
    if (x < -1 || x > 1) return ds_Error(DS_ERR_NUM);
    return ds_Number(acos(x));
}

CellValue* fn_atan2(FN_ARGS) {
    double a, b;
    bool ok = num(PASS, 0, &a);
    if (!num(PASS, 1, &b)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    // The C library gives an ordinary number for two zeros, so the error for an undefined angle
    // has to be made here.
    if (a == 0 && b == 0) return ds_Error(DS_ERR_DIV0);
    return ds_Number(atan2(a, b));
}

// 34! is the last factorial a single-precision number holds.
enum { FACT_LIMIT = 34 };

CellValue* fn_fact(FN_ARGS) {
    double x;
    if (!num(PASS, 0, &x)) return ds_Error(DS_ERR_VALUE);
    // The fraction is dropped before the range tests: FACT(5.9) is 120, and FACT(-0.5) counts as 0
    // and gives 1.
    double n = trunc(x);
    if (n < 0) return ds_Error(DS_ERR_VALUE);
    // Must come before the cast to int below, which is undefined for a double too large for an
    // int.
    if (n > (double)FACT_LIMIT) return ds_Error(DS_ERR_NUM);
    float product = 1;
    // For 0 and 1 the loop does not run and the product stays 1. Each step is rounded to single
    // precision.
    for (int k = 2; k <= (int)n; ++k) product = (float)(product * (float)k);
    return ds_Number(product);
}

CellValue* fn_mod(FN_ARGS) {
    double a, b;
    bool ok = num(PASS, 0, &a);
    if (!num(PASS, 1, &b)) ok = false;
    // fmod by zero would give a NaN and so #NUM!; this test makes it #VALUE! instead.
    if (!ok || b == 0) return ds_Error(DS_ERR_VALUE);
    double r = fmod(fabs(a), fabs(b));
    return ds_Number(b < 0 ? -r : r);
}

double ds_RoundHalfAway(double x) {
    double a = fabs(x);
    double f = floor(a);
    double r = a - f >= 0.5 - 0.00001 ? f + 1 : f;
    return x < 0 ? -r : r;
}

CellValue* fn_round(FN_ARGS) {
    double x, d;
    bool ok = num(PASS, 0, &x);
    if (!num(PASS, 1, &d)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    // The clamp comes before the cast, so a huge digit count cannot overflow the int, and the
    // power of ten stays finite.
    int digits = (int)fmax(-40, fmin(40, trunc(d)));
    // p is a power of ten of at least 1 for both signs of digits. Negative digits divide by it
    // first: ROUND(1234,-2) has p = 100, 12.34 rounds to 12, and 12 * 100 gives 1200. Multiplying
    // by 0.01 would bring in a factor that binary cannot hold exactly.
    double p = pow(10.0, digits >= 0 ? digits : -digits);
    if (digits >= 0) return ds_Number(ds_RoundHalfAway(x * p) / p);
    return ds_Number(ds_RoundHalfAway(x / p) * p);
}

CellValue* fn_pi(FN_ARGS) {
    (void)call; (void)column; (void)row; (void)store; (void)mode;
    return ds_Number(3.141592653589793);
}

CellValue* fn_rand(FN_ARGS) {
    (void)call; (void)column; (void)row; (void)store; (void)mode;
    return ds_Number(ds_Random());
}

// ---- Logic --------------------------------------------------------------------

CellValue* fn_true(FN_ARGS) { (void)call; (void)column; (void)row; (void)store; (void)mode; return ds_Boolean(true); }
CellValue* fn_false(FN_ARGS) { (void)call; (void)column; (void)row; (void)store; (void)mode; return ds_Boolean(false); }

// stop_on is the value that settles the answer: false for AND, true for OR. The first Boolean
// equal to it ends the loop, and later arguments are not evaluated. Results that are not Boolean
// are passed over, so a list without a hit, even an empty one, gives the opposite value.
static CellValue* and_or(FN_ARGS, bool stop_on) {
    for (int i = 0; i < ds_ArgCount(call); ++i) {
        CellValue* v = ds_Arg(PASS, i);
        bool hit = v && v->kind == DS_BOOLEAN && (v->integer != 0) == stop_on;
        ds_ValueFree(v);
        if (hit) return ds_Boolean(stop_on);
    }
    return ds_Boolean(!stop_on);
}

CellValue* fn_and(FN_ARGS) { return and_or(PASS, false); }
CellValue* fn_or(FN_ARGS) { return and_or(PASS, true); }

CellValue* fn_not(FN_ARGS) {
    CellValue* v = ds_Arg(PASS, 0);
    // r is built before v is freed, since it reads v.
    CellValue* r = v && v->kind == DS_BOOLEAN ? ds_Boolean(v->integer == 0) : ds_Error(DS_ERR_VALUE);
    ds_ValueFree(v);
    return r;
}

CellValue* fn_if(FN_ARGS) {
    CellValue* c = ds_Arg(PASS, 0);
    if (!c || c->kind != DS_BOOLEAN) {
        ds_ValueFree(c);
        return ds_Error(DS_ERR_VALUE);
    }
    bool truth = c->integer != 0;
    ds_ValueFree(c);
    // Argument 0 is the condition, so the true branch is argument 1 and the false branch argument
    // 2. With IF(c, a) and a false c, pick is 2, the count is 2, and the result is FALSE.
    int pick = truth ? 1 : 2;
    if (pick >= ds_ArgCount(call)) return ds_Boolean(false);
    CellValue* r = ds_Arg(PASS, pick);
    return r ? r : ds_Boolean(false);
}

CellValue* fn_choose(FN_ARGS) {
    double x;
    // Argument 0 is the index itself, hence the count less one. CHOOSE(2, a, b) has three
    // arguments, so 2 is the largest index and names argument 2, which is b. A fraction such as
    // 1.5 is refused, not truncated.
    if (!num(PASS, 0, &x) || x != trunc(x) || x < 1 || x > ds_ArgCount(call) - 1) return ds_Error(DS_ERR_VALUE);
    CellValue* r = ds_Arg(PASS, (int)x);
    return r ? r : ds_Error(DS_ERR_VALUE);
}

// ---- Information ----------------------------------------------------------------

static CellValue* test_kind(FN_ARGS, bool (*test)(const CellValue*)) {
    // The value stays owned here; test only looks at it before it is freed.
    CellValue* v = ds_Arg(PASS, 0);
    bool r = v && test(v);
    ds_ValueFree(v);
    return ds_Boolean(r);
}

static bool is_number(const CellValue* v) { return v->kind == DS_NUMBER; }
static bool is_text(const CellValue* v) { return v->kind == DS_TEXT; }
static bool is_logical(const CellValue* v) { return v->kind == DS_BOOLEAN; }
static bool is_nontext(const CellValue* v) { return v->kind != DS_TEXT; }
static bool is_error(const CellValue* v) { return v->kind == DS_ERROR; }
// Together with is_na this splits the errors in two: #N/A belongs to is_na, the other codes to
// this one.
static bool is_err(const CellValue* v) { return v->kind == DS_ERROR && v->integer != DS_ERR_NA; }
static bool is_na(const CellValue* v) { return v->kind == DS_ERROR && v->integer == DS_ERR_NA; }

CellValue* fn_isnumber(FN_ARGS) { return test_kind(PASS, is_number); }
CellValue* fn_istext(FN_ARGS) { return test_kind(PASS, is_text); }
CellValue* fn_islogical(FN_ARGS) { return test_kind(PASS, is_logical); }
CellValue* fn_isnontext(FN_ARGS) { return test_kind(PASS, is_nontext); }
CellValue* fn_iserror(FN_ARGS) { return test_kind(PASS, is_error); }
CellValue* fn_iserr(FN_ARGS) { return test_kind(PASS, is_err); }
CellValue* fn_isna(FN_ARGS) { return test_kind(PASS, is_na); }

CellValue* fn_isref(FN_ARGS) {
    (void)mode;
    // Range mode 0 is used whatever the caller's mode, because the test needs the range itself and
    // not the cell's value.
    CellValue* v = ds_Arg(call, column, row, store, 0, 0);
    bool r = v && v->kind == DS_RANGE;
    ds_ValueFree(v);
    return ds_Boolean(r);
}

CellValue* fn_isblank(FN_ARGS) {
    (void)mode;
    CellValue* v = ds_Arg(call, column, row, store, 0, 0);
    bool r = true;
    if (v && v->kind == DS_RANGE) {
        int c1, r1, c2, r2;
        ds_ResolveRange(v->range, column, row, &c1, &r1, &c2, &r2);
        // Only the first corner of the range is looked at. Blank means that the store has no cell
        // there; a cell that exists but holds empty text is not blank.
        r = ds_CellGet(store, c1, r1) == nullptr;
    }
    ds_ValueFree(v);
    return ds_Boolean(r);
}

CellValue* fn_n(FN_ARGS) {
    CellValue* v = ds_Arg(PASS, 0);
    double r = 0;
    if (v && v->kind == DS_NUMBER) r = v->number;
    else if (v && v->kind == DS_BOOLEAN) r = v->integer ? 1 : 0;
    ds_ValueFree(v);
    return ds_Number(r);
}

CellValue* fn_t(FN_ARGS) {
    CellValue* v = ds_Arg(PASS, 0);
    // Ownership of v passes to the caller here, so this path must not free it.
    if (v && v->kind == DS_TEXT) return v;
    ds_ValueFree(v);
    return ds_TextResult("", 0);
}

CellValue* fn_type(FN_ARGS) {
    CellValue* v = ds_Arg(PASS, 0);
    // Stays 0 for a null value and for kinds the switch does not name.
    double r = 0;
    if (v) {
        switch (v->kind) {
        case DS_NUMBER: r = 1; break;
        case DS_TEXT: r = 2; break;
        case DS_BOOLEAN: r = 4; break;
        case DS_ERROR: r = 16; break;
        default: break;
        }
    }
    ds_ValueFree(v);
    return ds_Number(r);
}

CellValue* fn_na(FN_ARGS) { (void)call; (void)column; (void)row; (void)store; (void)mode; return ds_Error(DS_ERR_NA); }

// ---- References and lookups -------------------------------------------------------

CellValue* fn_areas(FN_ARGS) {
    (void)column; (void)row; (void)store; (void)mode;
    int n = 0;
    // Looks at the kinds of the argument nodes without evaluating them; an omitted argument is a
    // null entry and is skipped.
    for (int i = 0; i < call->count; ++i)
        if (call->args[i] && (call->args[i]->kind == DS_REFERENCE || call->args[i]->kind == DS_RANGE)) ++n;
    return ds_Number(n);
}

// Reads the address from the argument node and evaluates nothing. An error node is copied because
// the caller will free the result, while the node remains part of the call.
static CellValue* row_or_column(FN_ARGS, bool want_row) {
    (void)store; (void)mode;
    if (call->count == 0 || !call->args[0]) return ds_Number(want_row ? row : column);
    const CellValue* a = call->args[0];
    if (a->kind == DS_ERROR) return ds_ValueCopy(a);   // a reference past the sheet
    if (a->kind != DS_REFERENCE) return ds_Error(DS_ERR_NA);
    const CellRef& r = a->range.first;
    // A relative part is an offset from the formula's cell. In a formula at column 3, a relative
    // -1 means column 2, while an absolute 5 stays 5. Row and column have separate flags, so mixed
    // references work.
    int c = (r.flags & DS_REF_COL_ABS) ? r.column : column + r.column;
    int y = (r.flags & DS_REF_ROW_ABS) ? r.row : row + r.row;
    if (!ds_AddressValid(c, y)) return ds_Error(DS_ERR_REF);
    return ds_Number(want_row ? y : c);
}

CellValue* fn_row(FN_ARGS) { return row_or_column(PASS, true); }
CellValue* fn_column(FN_ARGS) { return row_or_column(PASS, false); }

// The corners are resolved at the formula's cell first, so a range with
// one absolute and one relative corner counts what it designates.
static CellValue* rows_or_columns(FN_ARGS, bool want_rows) {
    (void)store; (void)mode;
    const CellValue* a = call->count > 0 ? call->args[0] : nullptr;
    if (a && a->kind == DS_ERROR) return ds_ValueCopy(a);   // a range past the sheet
    if (!a || a->kind != DS_RANGE) return ds_Error(DS_ERR_VALUE);
    int c1, r1, c2, r2;
    ds_ResolveRange(a->range, column, row, &c1, &r1, &c2, &r2);
    if (!ds_AddressValid(c1, r1) || !ds_AddressValid(c2, r2)) return ds_Error(DS_ERR_REF);
    // Both corners belong to the range, hence the + 1: rows 2 to 5 count as 4.
    return ds_Number(want_rows ? r2 - r1 + 1 : c2 - c1 + 1);
}

CellValue* fn_rows(FN_ARGS) { return rows_or_columns(PASS, true); }
CellValue* fn_columns(FN_ARGS) { return rows_or_columns(PASS, false); }

// Parses the text as a formula at this cell and evaluates the tree. The parsed tree, the text and
// the flag are temporary and are freed here; only the evaluated result goes to the caller.
CellValue* fn_indirect(FN_ARGS) {
    CellValue* text = ds_ArgText(PASS, 0);
    CellValue* flag = ds_Arg(PASS, 1);
    bool ok = text && flag && flag->kind == DS_BOOLEAN;
    ds_ValueFree(flag);
    if (!ok) {
        ds_ValueFree(text);
        return ds_Error(DS_ERR_VALUE);
    }
    // Text can itself contain INDIRECT, so the nesting is bounded by the store's depth. The limit
    // is tested before parsing, when only the text is left to free.
    if (store->depth >= DS_DEPTH_LIMIT) {
        ds_ValueFree(text);
        return ds_Error(DS_ERR_VALUE);
    }
    CellValue* tree = ds_ParseFormula(text->text, column, row);
    ds_ValueFree(text);
    if (!tree) return ds_Error(DS_ERR_VALUE);
    // The increment and decrement must stay paired around the evaluation. A return between them
    // would leave the depth raised for later formulas.
    store->depth++;
    CellValue* r = ds_Evaluate(tree, column, row, store, mode);
    store->depth--;
    ds_ValueFree(tree);
    return r;
}

// A lookup table: argument i evaluated in range mode 0, resolved.
struct Table {
    int c1, r1, c2, r2;
};

// Returns false for an argument that is no range, for reversed corners and for a table wholly
// outside the sheet. t may be unset after a failure, so callers test the result before they read
// it.
static bool table_arg(FN_ARGS, int i, Table* t) {
    (void)mode;
    CellValue* v = ds_Arg(call, column, row, store, 0, i);
    bool ok = v && v->kind == DS_RANGE;
    if (ok) ds_ResolveRange(v->range, column, row, &t->c1, &t->r1, &t->c2, &t->r2);
    ds_ValueFree(v);
    if (!ok || t->c1 > t->c2 || t->r1 > t->r2) return false;
    // No cell lies outside the sheet: a table reaching past it (a damaged
    // file can hold any offsets) is walked only where cells can be.
    if (t->c1 < 1) t->c1 = 1;
    if (t->r1 < 1) t->r1 = 1;
    if (t->c2 > DS_MAX_COLUMN) t->c2 = DS_MAX_COLUMN;
    if (t->r2 > DS_MAX_ROW) t->r2 = DS_MAX_ROW;
    return t->c1 <= t->c2 && t->r1 <= t->r2;
}

// Visits the cells of one line (a row when across, else a column) from its
// start; the stop is the first existing cell whose value is >= the key
// (<= with descending).  exact tells whether the stop holds the key itself.
struct Visit {
    int stop;       // position of the stop, or -1 when nothing stopped
    bool exact;
};

// With 10, 20, 30 in rows 1 to 3 and key 25, the stop is row 3 and not exact; key 20 stops at row
// 2 exactly; key 40 leaves stop at -1. The scan is linear and ends at the first stop, so it relies
// on sorted cells.
static Visit visit_line(CellStore* store, int mode, const CellValue* key, int fixed, int from, int to,
                        bool across, bool descending) {
    Visit v{-1, false};
    for (int p = from; p <= to; ++p) {
        int c = across ? p : fixed, r = across ? fixed : p;
        // ds_ValueAt gives the number 0 where no cell exists. Without this skip, a gap could stop
        // the visit as if it held 0.
        if (!ds_CellGet(store, c, r)) continue;
        CellValue* cv = ds_ValueAt(store, c, r, mode);
        // The third argument chooses the relation to the key: 1 for at least, -1 for at most, 0
        // for equal.
        bool stop = cv && (descending ? ds_ValueCompare(cv, key, -1, 1) : ds_ValueCompare(cv, key, 1, 1));
        bool equal = cv && ds_ValueCompare(cv, key, 0, 1);
        ds_ValueFree(cv);
        if (stop) {
            v.stop = p;
            v.exact = equal;
            return v;
        }
    }
    return v;
}

// The chosen position of a visit over from..to: an exact hit is its own
// entry, else the position before the stop, or the last position when
// nothing stopped; -1 when the stop is a first entry that is no hit.
static int chosen(const Visit& v, int from, int to) {
    if (v.stop < 0) return to;
    if (v.exact) return v.stop;
    return v.stop > from ? v.stop - 1 : -1;
}

// A horizontal lookup searches the table's first row and takes the answer from a row below; a
// vertical one searches the first column and moves right. The key is freed as soon as the visit
// ends, so the later error returns have nothing to free.
static CellValue* hv_lookup(FN_ARGS, bool horizontal) {
    CellValue* key = ds_Arg(PASS, 0);
    Table t;
    bool ok = key && table_arg(PASS, 1, &t);
    double index = 0;
    if (!num(PASS, 2, &index)) ok = false;
    if (!ok || index < 0) {
        ds_ValueFree(key);
        return ds_Error(DS_ERR_VALUE);
    }
    Visit v = horizontal ? visit_line(store, mode, key, t.r1, t.c1, t.c2, true, false)
                         : visit_line(store, mode, key, t.c1, t.r1, t.r2, false, false);
    ds_ValueFree(key);
    int pos = horizontal ? chosen(v, t.c1, t.c2) : chosen(v, t.r1, t.r2);
    if (pos < 0) return ds_Error(DS_ERR_VALUE);
    // The index is checked as a float before it becomes an int: below 1
    // names no line of the table, and past the sheet no cell.
    index = trunc(index);
    if (index < 1) return ds_Error(DS_ERR_VALUE);
    if (index > (double)(horizontal ? DS_MAX_ROW : DS_MAX_COLUMN)) return ds_Error(DS_ERR_REF);
    // Index 1 is the searched line itself, so the offset is one less: index 2.9 is cut to 2 and
    // gives offset 1.
    int offset = (int)index - 1;
    if (horizontal) return ds_ValueAt(store, pos, t.r1 + offset, mode);
    return ds_ValueAt(store, t.c1 + offset, pos, mode);
}

CellValue* fn_hlookup(FN_ARGS) { return hv_lookup(PASS, true); }
CellValue* fn_vlookup(FN_ARGS) { return hv_lookup(PASS, false); }

CellValue* fn_lookup(FN_ARGS) {
    CellValue* key = ds_Arg(PASS, 0);
    Table t, res;
    bool ok = key && table_arg(PASS, 1, &t);
    // A third argument that is present but left empty has a null node and selects the two-argument
    // form.
    bool with_results = ds_ArgCount(call) > 2 && call->args[2];
    if (with_results && !table_arg(PASS, 2, &res)) ok = false;
    if (!ok) {
        ds_ValueFree(key);
        return ds_Error(DS_ERR_VALUE);
    }
    CellValue* r;
    if (with_results) {
        // Every cell of the table, row by row.
        int mc = -1, mr = -1;
        bool done = false;
        for (int y = t.r1; y <= t.r2 && !done; ++y) {
            for (int x = t.c1; x <= t.c2; ++x) {
                if (!ds_CellGet(store, x, y)) continue;
                CellValue* cv = ds_ValueAt(store, x, y, mode);
                bool stop = cv && ds_ValueCompare(cv, key, 1, 1);
                bool equal = cv && ds_ValueCompare(cv, key, 0, 1);
                ds_ValueFree(cv);
                if (stop) {
                    if (equal) { mc = x; mr = y; }
                    done = true;
                    // break leaves only the inner loop; done ends the walk over the rows.
                    break;
                }
                mc = x;
                mr = y;
            }
        }
        ds_ValueFree(key);
        if (mc < 0) return ds_Error(DS_ERR_NA);
        int dr = mr - t.r1, dc = mc - t.c1;
        // These are extents less one, which is enough to compare shapes.
        int th = t.r2 - t.r1, tw = t.c2 - t.c1, rh = res.r2 - res.r1, rw = res.c2 - res.c1;
        if (rh == th && rw == tw) return ds_ValueAt(store, res.c1 + dc, res.r1 + dr, mode);
        // A results range turned on its side swaps the offsets. If the key is found in the second
        // row of a 3 by 1 table, dr = 1 and dc = 0, and a 1 by 3 results range gives its second
        // column.
        if (rh == tw && rw == th) return ds_ValueAt(store, res.c1 + dr, res.r1 + dc, mode);
        return ds_Error(DS_ERR_VALUE);
    }
    bool across = (t.r2 - t.r1) >= (t.c2 - t.c1);
    Visit v = across ? visit_line(store, mode, key, t.r1, t.c1, t.c2, true, false)
                     : visit_line(store, mode, key, t.c1, t.r1, t.r2, false, false);
    ds_ValueFree(key);
    int pos = across ? chosen(v, t.c1, t.c2) : chosen(v, t.r1, t.r2);
    if (pos < 0) return ds_Error(DS_ERR_NA);
    // The answer comes from the edge opposite the searched one: the last row at the found column,
    // or the last column at the found row.
    r = across ? ds_ValueAt(store, pos, t.r2, mode) : ds_ValueAt(store, t.c2, pos, mode);
    return r;
}

CellValue* fn_match(FN_ARGS) {
    CellValue* key = ds_Arg(PASS, 0);
    Table t;
    bool ok = key && table_arg(PASS, 1, &t);
    double type = 1;
    if (!ds_ArgNumberOr(PASS, 2, 1, &type)) ok = false;
    // ok guards the read of t, which is unset if table_arg failed. A single cell counts as a row.
    bool across = ok && t.r1 == t.r2;
    if (!ok || (!across && t.c1 != t.c2)) {
        ds_ValueFree(key);
        return ds_Error(DS_ERR_VALUE);
    }
    int from = across ? t.c1 : t.r1, to = across ? t.c2 : t.r2, fixed = across ? t.r1 : t.c1;
    int pos = -1;
    if (type == 0) {
        // Looks for equality only, so the cells need no order; the first match in sheet order
        // wins.
        for (int p = from; p <= to && pos < 0; ++p) {
            int c = across ? p : fixed, r = across ? fixed : p;
            if (!ds_CellGet(store, c, r)) continue;
            CellValue* cv = ds_ValueAt(store, c, r, mode);
            if (cv && ds_ValueCompare(cv, key, 0, 1)) pos = p;
            ds_ValueFree(cv);
        }
    } else {
        Visit v = visit_line(store, mode, key, fixed, from, to, across, type < 0);
        // A visit that did not stop finds nothing; an exact hit is its own entry.
        if (v.stop >= 0) pos = v.exact ? v.stop : v.stop - 1;
        // A stop on the first entry without a hit gives from - 1. When from is 1 that is 0, which
        // would pass the test for a negative position below.
        if (pos < from) pos = -1;
    }
    ds_ValueFree(key);
    if (pos < 0) return ds_Error(DS_ERR_NA);
    // The answer is relative to the table: a hit in row 5 of a table starting at row 3 gives 5 - 3
    // + 1 = 3.
    return ds_Number(pos - from + 1);
}

// ---- Statistics -------------------------------------------------------------------

struct Totals {
    float sum;
    float count;    // number items
    float items;    // items of any kind
    float max, min;
    bool any;
    float mean;     // for the second pass
    float squares;  // sum of squared deviations from mean
};

// Counts an item of any kind, then uses numbers only; text, Booleans and errors add to items and
// nothing else. The 0 it returns keeps the walk going.
static int add_item(const CellValue* v, void* data) {
    Totals* t = static_cast<Totals*>(data);
    t->items = (float)(t->items + 1);
    if (v->kind != DS_NUMBER) return 0;
    t->sum = (float)(t->sum + v->number);
    t->count = (float)(t->count + 1);
    // any makes the first number set both extremes. Otherwise the initial 0 would win as the
    // maximum of -5 and -2.
    if (!t->any || v->number > t->max) t->max = v->number;
    if (!t->any || v->number < t->min) t->min = v->number;
    t->any = true;
    return 0;
}

// Needs mean to be final, so it can run only in a second walk.
static int add_square(const CellValue* v, void* data) {
    Totals* t = static_cast<Totals*>(data);
    if (v->kind != DS_NUMBER) return 0;
    double d = (double)v->number - t->mean;
    t->squares = (float)(t->squares + d * d);
    return 0;
}

// For 2, 4, 6 the first walk gives sum 12 and count 3, so mean is 4, and the second gives squares
// 4 + 0 + 4 = 8. Passing false spares the second evaluation of the list.
static Totals totals(FN_ARGS, bool deviations) {
    Totals t{};
    ds_WalkItems(call, 0, column, row, store, mode, add_item, &t);
    if (deviations && t.count > 0) {
        t.mean = (float)(t.sum / t.count);
        ds_WalkItems(call, 0, column, row, store, mode, add_square, &t);
    }
    return t;
}

CellValue* fn_sum(FN_ARGS) { return ds_Number(totals(PASS, false).sum); }
CellValue* fn_count(FN_ARGS) { return ds_Number(totals(PASS, false).count); }
CellValue* fn_counta(FN_ARGS) { return ds_Number(totals(PASS, false).items); }

CellValue* fn_average(FN_ARGS) {
    Totals t = totals(PASS, false);
    return ds_Number(t.count > 0 ? t.sum / t.count : 0);
}

CellValue* fn_max(FN_ARGS) {
    Totals t = totals(PASS, false);
    return ds_Number(t.any ? t.max : 0);
}

CellValue* fn_min(FN_ARGS) {
    Totals t = totals(PASS, false);
    return ds_Number(t.any ? t.min : 0);
}

// Sample statistics divide by count - 1, population statistics by count;
// both sum the squared deviations from the mean in a second walk, so the
// variance is never negative.
CellValue* fn_stdev(FN_ARGS) {
    Totals t = totals(PASS, true);
    if (t.count < 2) return ds_Error(DS_ERR_NUM);
    // For 2, 4, 6 this is sqrt(8 / 2) = 2; the population form below gives sqrt(8 / 3), about
    // 1.63.
    return ds_Number(sqrt(t.squares / (t.count - 1)));
}

CellValue* fn_stdevp(FN_ARGS) {
    Totals t = totals(PASS, true);
    if (t.count < 1) return ds_Error(DS_ERR_NUM);
    return ds_Number(sqrt(t.squares / t.count));
}

CellValue* fn_var(FN_ARGS) {
    Totals t = totals(PASS, true);
    if (t.count < 2) return ds_Number(0);
    return ds_Number(t.squares / (t.count - 1));
}

CellValue* fn_varp(FN_ARGS) {
    Totals t = totals(PASS, true);
    if (t.count < 1) return ds_Error(DS_ERR_NUM);
    return ds_Number(t.squares / t.count);
}

// The added 1.0 keeps the result below 1 even when rand returns RAND_MAX, and makes the sum a
// double, since RAND_MAX + 1 may overflow an int. The sequence is that of the C library's rand.
double ds_Random() { return (double)rand() / ((double)RAND_MAX + 1.0); }
