// ds_func_internal.h - what the evaluator and the function files share:
// the function entry record, argument helpers and the item walk.
#pragma once
#include "chart/datasheet/datasheet.h"

// A built-in function: (call node, formula column, formula row, store,
// range mode) -> a new value the caller owns.
typedef CellValue* (*DsFunction)(CellValue* call, int column, int row, CellStore* store, int mode);

// One record ties a function's name and argument pattern to the number that stands for it in a
// call node and to the code that computes it.
struct FunctionEntry {
    const char* name;       // upper case
    const char* signature;  // "s" required, "S" optional, "l" repeated
    // Changing a number would make formulas already stored in files call a different function.
    uint32_t    id;         // fixed: stored in call nodes and files
    uint8_t     implemented;
    const char* usage;
    DsFunction  fn;         // null: no implementation (error #N/A)
};

// Ids are written out instead of counted up, because they are fixed: a shifted value would no
// longer agree with stored calls.
enum {
    DS_ID_FALSE = 52, DS_ID_NOW = 97, DS_ID_RAND = 107, DS_ID_TRUE = 134,
    DS_LAST_FUNCTION = 143,
};

// Results.
CellValue* ds_Error(int32_t code);
// Functions can pass on a result that may overflow without testing it first.
CellValue* ds_Number(double number);      // a non-finite number gives #NUM!
// The value is kept in the integer field, where readers take non-zero as true, with kind
// DS_BOOLEAN.
CellValue* ds_Boolean(bool truth);
// The length is given separately, so an empty result is passed as an empty text with length 0.
CellValue* ds_TextResult(const char* text, size_t length);   // copy; #NULL! without memory

// Arguments.  Each helper evaluates argument i once (in the caller's range
// mode) and frees what it evaluated.
int   ds_ArgCount(const CellValue* call);
// The result belongs to the caller, who either frees it with ds_ValueFree or returns it as its own
// result. It can be null, so callers test it before reading kind. Functions that need a range and
// not its values pass mode 0 in place of their own mode.
CellValue* ds_Arg(CellValue* call, int column, int row, CellStore* store, int mode, int i);
// out is meaningful only after a true result. Callers with several numbers collect the outcomes in
// one flag and read none of them if it is false.
bool  ds_ArgNumber(CellValue* call, int column, int row, CellStore* store, int mode, int i, double* out);
// A missing argument takes the default; false when present and not a number.
bool  ds_ArgNumberOr(CellValue* call, int column, int row, CellStore* store, int mode, int i,
                     double fallback, double* out);
// The text of argument i as a new value (DS_TEXT), or null when not a text.
CellValue* ds_ArgText(CellValue* call, int column, int row, CellStore* store, int mode, int i);

// Ranges and cells.
void  ds_ResolveRange(const CellRange& range, int column, int row, int* c1, int* r1, int* c2, int* r2);
// The value of the cell at an address (recalculated), the number 0 when
// there is none, #REF! outside the limits.
CellValue* ds_ValueAt(CellStore* store, int column, int row, int mode);

// The item walk of the list functions: every argument from first on,
// evaluated in range mode 0; ranges give the values of their existing
// cells row by row; other results are one item each.  fn returns non-zero
// to stop.
typedef int (*DsItemFn)(const CellValue* item, void* data);
// data is handed to fn unchanged and carries the running state, such as the totals of the
// statistics. Cells that do not exist yield no item, so gaps in a range affect neither counts nor
// extremes. A caller that needs two passes has to walk twice.
void  ds_WalkItems(CellValue* call, int first, int column, int row, CellStore* store, int mode,
                   DsItemFn fn, void* data);
// Only the argument first.
void  ds_WalkItemsOf(CellValue* call, int arg, int column, int row, CellStore* store, int mode,
                     DsItemFn fn, void* data);

// Rounds halves (and values within 0.00001 of a half) away from zero.
double ds_RoundHalfAway(double x);
// A pseudo-random number in 0..1.
double ds_Random();

// The implemented functions (in ds_func_general.cpp, ds_func_text.cpp and
// ds_func_finance.cpp), in the order of the table.
CellValue* fn_abs(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_acos(CellValue* call, int column, int row, CellStore* store, int mode);
// Gives FALSE if an argument is the Boolean FALSE, else TRUE. A number, text or error among the
// arguments does not make the result an error.
CellValue* fn_and(CellValue* call, int column, int row, CellStore* store, int mode);
// An argument that would only evaluate to a range, such as a nested call, is not counted.
CellValue* fn_areas(CellValue* call, int column, int row, CellStore* store, int mode);
// Outside -1 to 1 the result is #NUM!, while an argument that is no number gives #VALUE!; fn_acos
// keeps the same split.
CellValue* fn_asin(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_atan(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_atan2(CellValue* call, int column, int row, CellStore* store, int mode);
// Gives 0, not an error, when the list holds no number.
CellValue* fn_average(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_char(CellValue* call, int column, int row, CellStore* store, int mode);
// Evaluates the index and the chosen argument only; the other choices are left alone.
CellValue* fn_choose(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_clean(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_code(CellValue* call, int column, int row, CellStore* store, int mode);
// Without an argument it gives the formula's own column. A range argument gives #N/A, since a
// single reference is needed.
CellValue* fn_column(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_columns(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_cos(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_count(CellValue* call, int column, int row, CellStore* store, int mode);
// Counts items that are errors or text too, where fn_count takes numbers only.
CellValue* fn_counta(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_date(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_datevalue(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_day(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_ddb(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_dollar(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_exact(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_exp(CellValue* call, int column, int row, CellStore* store, int mode);
// Negative whole numbers give #VALUE!, and numbers above the limit give #NUM!.
CellValue* fn_fact(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_false(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_find(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_fixed(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_fv(CellValue* call, int column, int row, CellStore* store, int mode);
// The first row has to ascend, because the search stops at the first value not below the key. A
// key below the first entry gives #VALUE!.
CellValue* fn_hlookup(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_hour(CellValue* call, int column, int row, CellStore* store, int mode);
// Only the chosen branch is evaluated. The condition must be a Boolean: a number in its place
// gives #VALUE!.
CellValue* fn_if(CellValue* call, int column, int row, CellStore* store, int mode);
// Relative references in the text are taken from the formula's cell. Text that does not parse
// gives #VALUE!, as does nesting at the depth limit.
CellValue* fn_indirect(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_int(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_ipmt(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_irr(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_isblank(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_iserr(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_iserror(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_islogical(CellValue* call, int column, int row, CellStore* store, int mode);
// An error argument is an ordinary answer for the tests of this family: they give TRUE or FALSE
// and do not pass the error on.
CellValue* fn_isna(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_isnontext(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_isnumber(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_isref(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_istext(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_left(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_len(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_ln(CellValue* call, int column, int row, CellStore* store, int mode);
// The second argument is the base, 10 when missing. A base of 1, or one not above 0, gives
// #VALUE!.
CellValue* fn_log(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_log10(CellValue* call, int column, int row, CellStore* store, int mode);
// A key below the first entry gives #N/A. With a third argument, the results range must have the
// shape of the table, upright or turned, or the result is #VALUE!.
CellValue* fn_lookup(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_lower(CellValue* call, int column, int row, CellStore* store, int mode);
// The table must be one row or one column. Type 0 looks for an equal value, a positive type (the
// default is 1) expects ascending cells, and a negative type descending ones.
CellValue* fn_match(CellValue* call, int column, int row, CellStore* store, int mode);
// Only numbers take part, and a list without numbers gives 0; fn_min does the same.
CellValue* fn_max(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_mid(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_min(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_minute(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_mirr(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_mod(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_month(CellValue* call, int column, int row, CellStore* store, int mode);
// Numbers pass through and Booleans become 1 or 0; text and errors give 0.
CellValue* fn_n(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_na(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_not(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_now(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_nper(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_npv(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_or(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_pi(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_pmt(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_ppmt(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_proper(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_pv(CellValue* call, int column, int row, CellStore* store, int mode);
// Takes no arguments and draws a new number at each evaluation, so two evaluations of one formula
// can differ.
CellValue* fn_rand(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_rate(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_replace(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_rept(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_right(CellValue* call, int column, int row, CellStore* store, int mode);
// The digit count is truncated and held within -40 to 40. Negative counts round to tens, hundreds
// and so on.
CellValue* fn_round(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_row(CellValue* call, int column, int row, CellStore* store, int mode);
// Needs a range node as its argument: a single reference gives #VALUE!, and a corner outside the
// sheet gives #REF!.
CellValue* fn_rows(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_search(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_second(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_sign(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_sin(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_sln(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_sqrt(CellValue* call, int column, int row, CellStore* store, int mode);
// Needs at least two numbers, else #NUM!, because it divides by the count less one.
CellValue* fn_stdev(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_stdevp(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_substitute(CellValue* call, int column, int row, CellStore* store, int mode);
// Text, Booleans and errors in the list add nothing, and an empty list sums to 0.
CellValue* fn_sum(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_syd(CellValue* call, int column, int row, CellStore* store, int mode);
// Text comes back as it is; a value of another kind, an error included, becomes empty text.
CellValue* fn_t(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_tan(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_text(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_time(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_timevalue(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_trim(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_true(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_trunc(CellValue* call, int column, int row, CellStore* store, int mode);
// Gives 1 for a number, 2 for text, 4 for a Boolean and 16 for an error.
CellValue* fn_type(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_upper(CellValue* call, int column, int row, CellStore* store, int mode);
// Gives 0 for fewer than two numbers, where fn_stdev reports #NUM!.
CellValue* fn_var(CellValue* call, int column, int row, CellStore* store, int mode);
// One number is enough and gives 0, as it equals its own mean; no number gives #NUM!.
CellValue* fn_varp(CellValue* call, int column, int row, CellStore* store, int mode);
// Works like fn_hlookup with rows and columns exchanged, so the first column has to ascend.
CellValue* fn_vlookup(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_weekday(CellValue* call, int column, int row, CellStore* store, int mode);
CellValue* fn_year(CellValue* call, int column, int row, CellStore* store, int mode);
