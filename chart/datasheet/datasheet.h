// datasheet.h - the datasheet of a chart: its cell store, cells and value
// trees, references, formulas, number formats and date serials.
//
// A cell address is (column 1..470, row 1..1024), always in that order.
// Every number of the datasheet is a 32-bit float; evaluation runs in
// double precision and rounds each result back to float.  Datasheet errors
// are values (kind DS_ERROR), never failures of an operation.
#pragma once
#include <cstddef>
#include <cstdint>
#include "chart/datasheet/mki.h"
#include "core/dict.h"
#include "core/ll2.h"

enum {
    DS_MAX_COLUMN = 470,
    DS_MAX_ROW = 1024,
    DS_DEFAULT_WIDTH = 10,
    DS_ITERATION_LIMIT = 20,
    DS_DEPTH_LIMIT = 64,        // nesting of formulas, names and INDIRECT texts
    DS_EVAL_DEPTH_LIMIT = 1200, // nested evaluations (chained references included)
    DS_TEXT_LIMIT = 32767,      // longest text a function makes
};

// Value kinds; the numbers are stored in files.
enum DsKind : uint32_t {
    DS_TEXT = 1, DS_NAME = 2, DS_NUMBER = 3, DS_BOOLEAN = 4,
    DS_CALL = 5, DS_ERROR = 6, DS_REFERENCE = 7, DS_RANGE = 8,
};

// Error codes (texts in ds_ErrorText).
enum DsError : int32_t {
    DS_ERR_DIV0 = 0, DS_ERR_NAME = 1, DS_ERR_NA = 2, DS_ERR_NULL = 3,
    DS_ERR_NUM = 4, DS_ERR_REF = 5, DS_ERR_VALUE = 6,
};

// Operator ids of call nodes; built-in functions follow from DS_FIRST_FUNCTION.
enum DsOperator : uint32_t {
    DS_OP_NEGATE = 1, DS_OP_PERCENT = 2, DS_OP_POWER = 3, DS_OP_MULTIPLY = 4,
    DS_OP_DIVIDE = 5, DS_OP_ADD = 6, DS_OP_SUBTRACT = 7, DS_OP_CONCAT = 8,
    DS_OP_EQ = 9, DS_OP_LT = 10, DS_OP_LE = 11, DS_OP_GT = 12, DS_OP_GE = 13, DS_OP_NE = 14,
    DS_FIRST_FUNCTION = 15,
};

enum { DS_REF_COL_ABS = 1, DS_REF_ROW_ABS = 2, DS_REF_ABS = 3 };

struct CellRef {
    int16_t column;     // absolute number or offset from the origin
    int16_t row;
    uint8_t flags;      // DS_REF_COL_ABS, DS_REF_ROW_ABS
};

struct CellRange {
    CellRef first;
    CellRef second;
};

// One node of a value tree.  Which fields mean something depends on kind.
struct CellValue {
    uint32_t kind;
    char*    text;          // DS_TEXT, DS_NAME (owned)
    float    number;        // DS_NUMBER
    int32_t  integer;       // DS_BOOLEAN (0 false), DS_ERROR (code)
    uint32_t id;            // DS_CALL: operator or function id
    int16_t  capacity;      // DS_CALL: slots of args
    int16_t  count;         // DS_CALL: slots used
    CellValue** args;       // DS_CALL (owned)
    CellValue* cached;      // DS_CALL: result of NOW or RAND (owned)
    CellRange range;        // DS_REFERENCE uses range.first
};

struct Cell {
    int16_t   column;
    int16_t   row;
    uint8_t   flags;        // 3: the address is absolute
    uint16_t  state;        // bit 1: a recalculation changed the value
    CellValue* content;     // what was entered (owned)
    CellValue* value;       // last result (owned; null until evaluated)
    uint32_t  stamp;        // generation of value
    uint32_t  tag;          // carried through copies and files
    const char* format;     // built-in or user format text, null for "General" (not owned)
};

struct CellStore {
    char*      name;            // owned; null in every store this system makes
    CellRange  used;            // may be larger than the cells need
    MultiKeyIndex* widths;      // one key (column) -> width
    MultiKeyIndex* cells;       // two keys (column, row) -> Cell*
    StrDict*   names;           // defined names -> CellValue* (owned)
    uint16_t   status;          // bit 0: the last full recalculation did not settle
    uint32_t   enum1, enum2;    // carried unchanged
    uint16_t   iteration_limit;
    uint16_t   iteration;
    uint32_t   changes;
    uint32_t   generation;      // never 0
    Ll2List*   formats;         // user format texts (owned)
    // Transient, never stored: nesting of the evaluation under way.
    int32_t    depth;           // formula, name and INDIRECT nesting
    int32_t    eval_depth;      // nested evaluations, chained references included
};

// Datasheet kinds.
enum { DS_KIND_SERIES = 0, DS_KIND_PIE = 1, DS_KIND_TABLE = 2, DS_KIND_HILO = 3 };

struct Datasheet {
    CellStore* store;           // owned
    uint32_t   kind;
    int16_t    find_row;
    int16_t    find_column;
    uint32_t   find_offset;
    // Window state.
    int16_t    view_columns;
    int16_t    view_rows;
    CellRef    current;
    CellRef    moving;
    CellRef    anchor;
    int16_t    far_column;
    int16_t    far_row;
    uint32_t   ref_style;       // 1: R1C1
    uint16_t   view_flags;      // 0x10: show contents
};

// ---- Values ---------------------------------------------------------------
CellValue* ds_ValueNewText(uint32_t kind, char* heap_text);   // DS_TEXT / DS_NAME; takes the text
CellValue* ds_ValueNewNumber(double number);
CellValue* ds_ValueNewInteger(uint32_t kind, int32_t integer); // DS_BOOLEAN / DS_ERROR
CellValue* ds_ValueNewCall(uint32_t id, int capacity);
CellValue* ds_ValueNewRef(const CellRef& ref);
CellValue* ds_ValueNewRange(const CellRange& range);
CellValue* ds_ValueCopyText(const char* text);                 // DS_TEXT from a copy
void       ds_ValueFree(CellValue* value);
CellValue* ds_ValueCopy(const CellValue* value);
int        ds_ValueEqual(const CellValue* a, const CellValue* b);
int        ds_ValueCompare(const CellValue* a, const CellValue* b, int direction, int inclusive);
int        ds_ValueIsConstant(const CellValue* value);
const char* ds_ErrorText(int32_t code);

// ---- Cells and the store --------------------------------------------------
Cell* ds_CellNew();
Cell* ds_CellCopy(const Cell* cell);
int   ds_CellFree(Cell* cell);
void  ds_CellSetFormat(Cell* cell, CellStore* store, const char* format);
int   ds_AddressValid(int column, int row);                   // 1 inside the limits
Cell* ds_CellGet(const CellStore* store, int column, int row);
// -1 (nothing stored, the cell stays the caller's) outside the limits or
// when memory runs out; else 0 and the store owns the cell.
int   ds_CellPut(CellStore* store, int column, int row, Cell* cell);
void  ds_CellDelete(CellStore* store, int column, int row);
Cell* ds_CellTake(CellStore* store, int column, int row);
int   ds_InsertColumn(CellStore* store, int column);
int   ds_InsertRow(CellStore* store, int row);
int   ds_DeleteColumn(CellStore* store, int column);
int   ds_DeleteRow(CellStore* store, int row);
int   ds_ColumnWidth(const CellStore* store, int column);
int   ds_SetColumnWidth(CellStore* store, int column, int width);
CellValue* ds_NameFind(const CellStore* store, const char* name);
int   ds_NameDefine(CellStore* store, const char* name, CellValue* value);   // takes the value
typedef int (*DsNameFn)(const char* name, CellValue* value, CellStore* store, void* data);
int   ds_ForEachName(CellStore* store, DsNameFn fn, void* data);
int   ds_IsValidName(const char* text);
typedef int (*DsFormatFn)(const char* format, CellStore* store, void* data);
int   ds_ForEachFormat(CellStore* store, DsFormatFn fn, void* data);
const char* ds_FormatFind(const CellStore* store, const char* text);
int   ds_FormatAdd(CellStore* store, const char* text);
int   ds_FormatRemove(CellStore* store, const char* text);
CellStore* ds_SheetNew();
void  ds_SheetFree(CellStore* store);
int   ds_SheetSetName(CellStore* store, const char* text);
CellStore* ds_SheetCopy(const CellStore* store);
int   ds_SheetIsEmpty(const CellStore* store);
uint32_t ds_SheetCellCount(const CellStore* store);
void  ds_SheetDumpExtent(int quiet, const CellStore* store);
CellValue* ds_CellRecalc(Cell* cell, CellStore* store, int mode);
void  ds_CellEvaluate(Cell* cell, CellStore* store);
void  ds_SheetRecalc(CellStore* store);
// Visits the cells row by row (or column by column) in order; a non-zero
// result stops the walk and is returned.
typedef int (*DsCellFn)(Cell* cell, void* data);
int   ds_ForEachCell(const CellStore* store, int by_rows, DsCellFn fn, void* data);

// ---- References -----------------------------------------------------------
const char* ds_ColumnName(int column);
int   ds_ColumnNumber(const char* letters);
// 0; -2 for a well-formed A1 reference past the last row; -1 for text that
// is no reference.
int   ds_RefParse(CellRef* ref, const char* text, int origin_column, int origin_row);
// 0, or -1 when the text does not fit in size bytes (the buffer then holds "").
int   ds_RefText(const CellRef& ref, int origin_column, int origin_row, int r1c1,
                 char* buffer, size_t size);
const char* ds_RangeText(const CellRange& range, int origin_column, int origin_row, int r1c1);
int   ds_RangeTextTo(const CellRange& range, int origin_column, int origin_row, int r1c1,
                     char* buffer, size_t size);

// ---- Formulas -------------------------------------------------------------
CellValue* ds_ParseFormula(const char* text, int origin_column, int origin_row);
CellValue* ds_Evaluate(CellValue* node, int column, int row, CellStore* store, int mode);

struct FunctionEntry;
extern const FunctionEntry ds_FunctionTable[];
extern const int ds_FunctionCount;
const FunctionEntry* ds_FunctionFind(const char* name, size_t length);   // any letter case
const FunctionEntry* ds_FunctionById(uint32_t id);
const char* ds_FunctionName(const FunctionEntry* entry);
const char* ds_FunctionSignature(const FunctionEntry* entry);
uint32_t    ds_FunctionId(const FunctionEntry* entry);

// ---- Number formats and value text ---------------------------------------
enum { DS_BUILTIN_FORMATS = 23 };
extern const char* const ds_BuiltinFormats[DS_BUILTIN_FORMATS];
int   ds_FormatValue(double number, char* out, char* end, const char* format);
struct DsParseRequest {
    const char* text;
    float*      result;
    const char** format;    // optional: the matching format
    int         dates_only;     // 1: readings with a date or time part; 2: as 1, giving the time of day
    int         default_year;
};
int   ds_ParseWithFormat(const char* format, CellStore* store, void* request);  // -1 match, 0 not
int   ds_TextToNumber(const char* text, CellStore* store, float* number, const char** format);
int   ds_TextToDateTime(const char* text, CellStore* store, float* number, const char** format);
const char* ds_FormatNumberText(double number, const char* format);
int   ds_ValueToText(const CellValue* value, char** pos, char* end, int origin_column,
                     int origin_row, int precedence, int quote_texts, int r1c1);
const char* ds_ValueDisplayText(const CellValue* value, int origin_column, int origin_row,
                                int quote_texts, int r1c1, const char* format);
const char* ds_CellDisplayText(const Cell* cell, int show_contents, int r1c1);

// ---- Date serials ---------------------------------------------------------
int    ds_SerialToDate(double serial, int* year, int* month, int* day, int* weekday,
                       int* hour, int* minute, int* second);
double ds_DateToSerial(int year, int month, int day, int hour, int minute, int second);
double ds_Now();
int    ds_DaysInYear(int year);
int    ds_DaysInYears(int first, int end);
int    ds_CurrentYear();
