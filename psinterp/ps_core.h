// ps_core.h - the PostScript interpreter: objects, names, dictionaries,
// scanner, the flat execution engine, processes, operator families and the
// graphics operators that capture painted paths as drawing objects.
//
// Invariants:
// - A PsObject is three words copied by value; composite values (strings,
//   arrays, dictionaries, processes, files) share a counted body.  Every
//   stored copy owns one reference; counts saturate instead of wrapping.
// - Execution never recurses: every activity is a PsFrame on the
//   execution stack and ps_ProcessRun pops and calls frame handlers.
// - The interpreter runs untrusted programs.  Every run has limits (stack
//   depths, memory, executed operations, wall time); exceeding one ends
//   the run with a fatal status that no `stopped` can catch.  Ordinary
//   errors unwind to the nearest `stopped`.  Memory exhaustion throws one
//   exception (ps_Alloc) caught only at the run boundary.
// - `file` opens only the paths the host allows, read-only.
// - Application thread only: the type, name and capture tables are global.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PsProcess;
struct PsBody;
struct PathRecord;
struct Ll2List;

// ---- errors ------------------------------------------------------------------
enum PsError {
    PSERR_STOP = 2,
    PSERR_INVALIDACCESS = 3,
    PSERR_LIMITCHECK = 4,          // a length, depth or count beyond the interpreter's limits
    PSERR_RANGECHECK = 5,
    PSERR_VMERROR = 6,             // the run's memory budget is spent
    PSERR_DICTSTACKUNDERFLOW = 7,
    PSERR_IOERROR = 8,
    PSERR_UNDEFINEDRESULT = 9,     // division by zero, INT_MIN / -1
    PSERR_NOCURRENTPOINT = 10,
    PSERR_EXECLIMIT = 11,          // too many operations or too long a run
    PSERR_SHUTDOWN = 12,           // `shutdown` or `quit` ended the run
    PSERR_UNMATCHEDMARK = 13,
    PSERR_UNDEFINEDFILENAME = 14,
    PSERR_NOSENDCONTEXT = 15,
    PSERR_UNDEFINED = 17,
    PSERR_TYPECHECK = 18,
    PSERR_STACKUNDERFLOW = 19,
};

enum PsType {
    PS_INVALID = 0, PS_NULL = 1, PS_MARK = 2, PS_INTEGER = 3, PS_REAL = 4, PS_NAME = 5,
    PS_OPERATOR = 6, PS_BOOLEAN = 7, PS_MAGIC = 8, PS_STRING = 9, PS_ARRAY = 10, PS_DICT = 11,
    PS_PROC = 12, PS_FILE = 13, PS_EOF = 14, PS_OBPTR = 15, PS_NTYPES = 16,
};
enum { PS_TYPE_MASK = 0x3F, PS_EXEC = 0x40 };
enum { PS_KEY_STOPPED = 1, PS_KEY_LOOP = 2, PS_KEY_QUIT = 3 };

typedef int (*PsHandler)(PsProcess* p);
struct PsObject;
// Magic entry: selector 2*index+1 reads into `value` (reference added),
// 2*index writes `value` (the handler takes its own references).
typedef int (*PsMagicFn)(PsProcess* p, int selector, PsObject* holder, PsObject* value);

struct PsObject {
    uint32_t type;                 // bits 0-5 type, bit 6 executable
    union {
        PsBody* body;              // composite types
        const char* opname;        // operator
        PsMagicFn magic;           // magic entry
        void* ptr;
    } b;
    union {
        int32_t i;                 // integer, boolean, magic index
        float f;                   // real
        const char* name;          // interned name text
        PsHandler op;              // operator
        uint32_t win;              // string/array: offset low 16, length high 16
        void* ptr;                 // obptr
    } v;
};

inline int ps_Type(const PsObject& o) { return int(o.type & PS_TYPE_MASK); }
inline bool ps_IsExec(const PsObject& o) { return (o.type & PS_EXEC) != 0; }
inline void ps_SetType(PsObject& o, int t) { o.type = (o.type & ~uint32_t(PS_TYPE_MASK)) | uint32_t(t); }
inline uint32_t ps_Off(const PsObject& o) { return o.v.win & 0xFFFF; }
inline uint32_t ps_Len(const PsObject& o) { return o.v.win >> 16; }
inline void ps_SetWin(PsObject& o, uint32_t off, uint32_t len) { o.v.win = (off & 0xFFFF) | (len << 16); }
inline bool ps_IsNumber(const PsObject& o) { return ps_Type(o) == PS_INTEGER || ps_Type(o) == PS_REAL; }
inline double ps_Num(const PsObject& o) { return ps_Type(o) == PS_INTEGER ? double(o.v.i) : double(o.v.f); }

// ---- streams -------------------------------------------------------------------
// A stream is a stdio file, a byte block in memory (read-only) or a sink.
struct PsStream {
    FILE* fp;                      // owned when `own_fp`
    unsigned char* mem;            // owned copy (memory streams)
    size_t len, pos;
    bool readable, writable, own_fp;
    bool limited;                  // file streams: at most `remaining` more bytes
    size_t remaining;
};
PsStream* ps_StreamMemory(const void* data, size_t len);
PsStream* ps_StreamFile(FILE* fp, bool readable, bool writable, bool own);
void ps_StreamClose(PsStream* s);
int  ps_ReadChar(PsStream* s);
void ps_UnreadChar(PsStream* s, int c);
size_t ps_ReadBlock(void* buf, size_t size, size_t count, PsStream* s);
size_t ps_StreamWrite(PsStream* s, const void* data, size_t len);
void ps_StreamPrintf(PsStream* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ps_StreamFlush(PsStream* s);
// Polled by every read of a file stream; 0 ends the input.  Null: none.
extern int (*ps_ReadAbortHook)(PsStream* s);

// ---- bodies ----------------------------------------------------------------------
struct PsBody {
    uint32_t refs;
    uint8_t type;                  // the type code of the objects that share it
    PsBody* arena_prev;            // the run arena's list of live bodies
    PsBody* arena_next;
};
struct PsStringBody : PsBody {
    unsigned char* data;
    uint32_t size;
};
struct PsArrayBody : PsBody {
    PsObject* elems;
    uint32_t count;
};
struct PsDictEntry {
    PsObject key, value;
    PsDictEntry* next;
    PsDictEntry* prev;
};
struct PsDictTable {
    int32_t mode;                  // 0 list, 1 hashed
    PsDictEntry* list;
    PsDictEntry** chains;          // hashed: nchains heads
    uint32_t nchains;              // a power of two from 64, about a quarter of the entries at most
};
struct PsDictBody : PsBody {
    PsDictTable* table;
    int32_t count;
    PsProcess* proc;               // process bodies only
};
struct PsFileBody : PsBody {
    PsStream* stream;
    char* name;
    char* mode;
};

// ---- memory ------------------------------------------------------------------------
// Counted allocation against the run's budget.  Over the budget the run is
// marked to end with PSERR_VMERROR at the next step; beyond a reserve, or
// when the system has no memory, ps_Alloc throws PsOutOfMemory, which only
// ps_ProcessRun catches.
struct PsOutOfMemory {};
void* ps_Alloc(size_t n);
void* ps_Calloc(size_t n);
void* ps_Realloc(void* p, size_t n);
void  ps_Free(void* p);
char* ps_Strdup(const char* s);
size_t ps_MemUsed();

// ---- limits --------------------------------------------------------------------------
struct PsLimits {
    uint32_t operand_depth;        // entries
    uint32_t exec_depth;           // frames
    uint32_t dict_depth;           // entries
    size_t memory;                 // bytes of interpreter allocations during one run
    uint64_t operations;           // frames dispatched per run
    uint32_t millis;               // wall time per run
    size_t name_bytes;             // text of all interned names, program-wide
    uint32_t dict_entries;         // entries of one dictionary (bounds its hash chains)
    size_t path_elements;          // elements of the current path
    uint32_t shapes;               // objects captured per run
    size_t captured_elements;      // path elements captured per run
};
extern PsLimits ps_limits;
void ps_LimitsDefault(PsLimits* l);
// Raises the limits a file of this size may need (operations, time,
// shapes, captured elements, memory) from the base limits in *l, each
// capped by a share of the machine's memory (0: 1 GB assumed) or an
// absolute bound, so that large drawings import and a hostile file still
// ends: small files keep the base limits.
void ps_LimitsForFile(PsLimits* l, uint64_t file_bytes, uint64_t machine_bytes);
// The machine's physical memory in bytes, 0 when unknown.
uint64_t ps_MachineMemory();

// ---- objects (types, references, printing) --------------------------------------------
void ps_ObjectInit(PsObject* o, int type);
// The run arena: every body made between ps_ArenaBegin and ps_ArenaSweep
// is listed; the sweep frees those still alive after the run (they can
// only be garbage held in reference cycles), without touching bodies made
// before the arena began, and frees the names the run made.  A run must
// therefore never store into a body made before it began (the host gives
// each run its own deep copy of the system dictionary).
void ps_ArenaBegin();
void ps_ArenaSweep();
// Blocks that frames own outside any body (iteration snapshots, saved
// send contexts) are listed too: kind 0 a plain block, 1 a snapshot.
void ps_ArenaAuxAdd(void* block, int kind);
void ps_ArenaAuxRemove(void* block);
PsObject* ps_ObjectNew(int type);
void ps_ObjectRef(const PsObject* o);
void ps_ObjectUnref(PsObject* o);
uint32_t ps_HashObject(const PsObject* o);
int  ps_CompareObjects(const PsObject* a, const PsObject* b);
inline bool ps_IsComposite(int type) { return type >= PS_STRING && type <= PS_FILE; }
const char* ps_TypeName(int type);
PsObject ps_InitTypes();           // returns the process entries dictionary
PsObject* ps_TypeDict(int type);
void ps_PrintObject(PsStream* s, const PsObject* o, int depth);
void ps_PrintStringChars(PsStream* s, const PsObject* o);
void ps_FreeBody(PsObject* o);
void ps_ProcessFree(PsObject* o);
PsHandler ps_TypeExec(int type);
// The process whose run is in progress (for the memory budget).
void ps_NoteRunning(PsProcess* p);
PsProcess* ps_RunningProcess();
// Charges work done inside one operator (objects printed, elements moved)
// against the running process's operation and wall-time limits, as if it
// were that many dispatched operations.  False when the run must end: the
// caller stops its work at once.  True when no run is in progress.
bool ps_ChargeWork(uint64_t units);

PsObject ps_MakeInt(int32_t v);
PsObject ps_MakeReal(float v);
PsObject ps_MakeBool(bool v);
PsObject ps_MakeNull();
PsObject ps_MakeName(const char* text, bool exec);
// A new string of `len` bytes (copied from data, or zero), literal.
PsObject ps_MakeString(const void* data, size_t len);
// A new literal array of n nulls.
PsObject ps_MakeArray(uint32_t n);
PsObject ps_MakeDict();
unsigned char* ps_StringData(const PsObject* o);   // first byte of the window
PsObject* ps_ArrayData(const PsObject* o);          // first element of the window

// ---- names and dictionaries -----------------------------------------------------------
// Names made during a run (between ps_ArenaBegin and ps_ArenaSweep) are
// the run's own and are freed by the sweep; names made outside a run live
// as long as the program.
const char* ps_InternName(const char* text);
// Bytes of name text that the running program sees: the program's names
// and the run's own.
size_t ps_NameBytes();
PsDictTable* ps_TableNew();
PsObject* ps_TableLookup(PsDictTable* t, const PsObject* key);
int  ps_TableStore(PsDictTable* t, PsObject* key, PsObject* value);
int  ps_TableRemove(PsDictTable* t, const PsObject* key);
void ps_TableRehash(PsDictTable* t);
void ps_DictDefine(PsObject* dict, PsObject* key, PsObject* value);
void ps_DictUndef(PsObject* dict, const PsObject* key);
PsObject* ps_DictLookup(const PsObject* dict, const PsObject* key);
PsObject* ps_LookupName(PsProcess* p, const PsObject* key, PsObject* holder);
PsObject* ps_WhereDict(PsProcess* p, const PsObject* key);
void ps_DictFreeTable(PsObject* dict);
bool ps_IsDictLike(const PsObject& o);
// A snapshot of a dictionary's entries (own table, then the type
// dictionary's when `also_type`), each with a reference: iteration that
// survives a body changing the dictionary.
struct PsDictSnapshot {
    PsObject* pairs;               // key, value, key, value ...
    uint32_t count, next;
};
PsDictSnapshot* ps_DictSnapshot(const PsObject* dict, bool also_type);
// Calls fn on each entry of the dictionary's own table in a snapshot's
// order, without references, until fn answers false.  For walks that run
// no program and leave the dictionary as it is (copying it): nothing is
// allocated.
void ps_DictEach(const PsObject* dict, bool (*fn)(void* ctx, PsObject* key, PsObject* value), void* ctx);
void ps_DictSnapshotFree(PsDictSnapshot* s);
void ps_RegisterOperator(PsObject* dict, const char* name, PsHandler fn);
// The name an operator was registered under, or null.
const char* ps_OperatorName(PsHandler fn);
void ps_DefineMagic(PsObject* dict, const char* name, PsMagicFn fn, int index);
// Reads a magic value through its handler into *out (reference added);
// copies any other value with a reference.  0 or an error code.
int  ps_ReadValue(PsProcess* p, const PsObject* value, PsObject* holder, PsObject* out);

// ---- scanner ------------------------------------------------------------------------------
enum { PS_TOKEN_MAX = 16384, PS_PROC_DEPTH_MAX = 1000 };

struct PsProcList;
struct PsScanner {
    int state;
    PsStream* stream;
    char* buf;                     // PS_TOKEN_MAX bytes, made on first use
    int cursor;
    int aux, esc;
    PsProcList* open;
    int depth;                     // procedures open (bounded)
};
// Reads one object into *o (the caller initialised it as invalid).  0, or
// an error code (PSERR_LIMITCHECK for an over-long token or procedure).
int  ps_ScanToken(PsScanner* sc, PsObject* o, PsProcess* p);
void ps_ScannerFree(PsScanner* sc);
// Frees the scanner's storage without touching the objects it collected
// (the run arena's sweep, where those may be gone already).
void ps_ScannerFreeRaw(PsScanner* sc);
double ps_StringToReal(const char* text);
void ps_InitRealTables();

// ---- processes and the engine --------------------------------------------------------------
struct PsFrame {
    PsHandler handler;
    int8_t phase;
    uint8_t key;
    PsObject slot[4];
    void (*cleanup)(PsProcess* p);
};

struct PsProcess {
    int32_t err;
    int32_t done;
    PsObject std_in, std_out, std_err;
    PsObject error_dict;
    PsObject self;
    PsObject name;
    PsScanner scanner;
    uint32_t flags;                // bit 0 Autobind
    PsFrame* es; uint32_t etop, ecap;
    PsObject* os; uint32_t otop, ocap;
    PsObject* ds; uint32_t dtop, dcap, dfloor;
    int32_t send_base, self_index;
    // Run control.
    int32_t fatal;                 // non-zero: the run ends with this code
    int32_t last_error;            // the last error raised (kept for the host)
    int32_t uncaught;              // an error that no `stopped` caught ended the run
    char error_command[48];        // the name or operator that raised the last error, or empty
    int32_t fatal_unwound;
    uint64_t ops;
    uint64_t deadline_ns;
    uint64_t next_clock;           // the operation count at which the clock is read next
};

// Operand helpers.
inline uint32_t ps_Depth(const PsProcess* p) { return p->otop; }
inline PsObject& ps_Top(PsProcess* p, uint32_t i = 0) { return p->os[p->otop - 1 - i]; }
// Room for n more entries (limitcheck beyond the depth limit).  The
// common case, room enough and within the limit, is tested inline.
void ps_GrowOperandStackSlow(PsProcess* p, uint32_t n);
void ps_GrowExecStackSlow(PsProcess* p, uint32_t n);
inline void ps_GrowOperandStack(PsProcess* p, uint32_t n) {
    if (p->otop + n > ps_limits.operand_depth || p->ocap - p->otop <= n) ps_GrowOperandStackSlow(p, n);
}
inline void ps_GrowExecStack(PsProcess* p, uint32_t n) {
    if (p->etop + n > ps_limits.exec_depth || p->ecap - p->etop <= n + 2) ps_GrowExecStackSlow(p, n);
}
void ps_GrowDictStack(PsProcess* p, uint32_t n);
void ps_Push(PsProcess* p, const PsObject& o);     // takes over the reference
void ps_PopN(PsProcess* p, uint32_t n);           // releases
int  ps_GetOperands(PsProcess* p, const char* format, ...);
// The frame of the handler now running (just above the top).
inline PsFrame* ps_OwnFrame(PsProcess* p) { return &p->es[p->etop]; }
PsFrame* ps_PushFrame(PsProcess* p, PsHandler h, int phase);
inline void ps_Repush(PsProcess* p) { p->etop++; }
// Raises `code` from an operator: re-pushes its frame, pushes the error
// handler; returns 1 for the operator to return.
int  ps_OpError(PsProcess* p, int code);
// Pushes the error handler's frame above whatever is on the stack.
void ps_RaiseError(PsProcess* p, int code);
void ps_FrameCleanup(PsProcess* p);
void ps_UnwindTo(PsProcess* p, int key);
// Ends the run with a fatal code (limits, shutdown).
void ps_SetFatal(PsProcess* p, int code);
// Pushes the frame that executes `o` (reference taken over).
void ps_PushExec(PsProcess* p, const PsObject& o);
// Dispatches `o` from a handler whose own frame has been re-pushed: a
// name is looked up, an operator gets its frame, an executable string,
// array or file its exec handler, anything else is pushed.  Takes over
// the reference.
void ps_ExecObject(PsProcess* p, PsObject o);
int  ps_StringToFile(PsObject* file, const unsigned char* chars, size_t len);

PsObject ps_ProcessNew(const char* program, size_t len, PsObject* dict);
int  ps_ProcessRun(PsObject* proc);
PsProcess* ps_ProcessOf(const PsObject* proc);
void ps_DumpProcess(PsProcess* p, PsStream* s);

// The standard streams of new processes: stdin is always empty; stdout and
// stderr go to this stdio file, or nowhere when null.
void ps_SetOutput(FILE* out);
// Files that `file` may open (read-only); null clears the list.
void ps_AllowFile(const char* path);
void ps_ClearAllowedFiles();

// ---- registration -------------------------------------------------------------------------------
void ps_RegisterCoreOperators(PsObject* dict);
void ps_RegisterGraphicsOperators(PsObject* dict);
void ps_RegisterSystemOperators(PsObject* dict);
void ps_RegisterStringOperators(PsObject* dict);
void ps_RegisterTokenOperator(PsObject* dict);
void ps_RegisterFileOperators(PsObject* dict);
void ps_RegisterControlOperators(PsObject* dict);
void ps_RegisterTypeOperators(PsObject* dict);
void ps_RegisterStackOperators(PsObject* dict);
void ps_RegisterRelationalOperators(PsObject* dict);
void ps_RegisterDictOperators(PsObject* dict);
void ps_RegisterAccessOperators(PsObject* dict);
void ps_RegisterArrayOperators(PsObject* dict);
void ps_RegisterProcessOperators(PsObject* dict);
void ps_RegisterMathOperators(PsObject* dict);
void ps_RegisterClassOperators(PsObject* dict);
void ps_RegisterDecrypt(PsObject* dict);
void ps_RegisterProcessEntries();

// Process-wide literal names made at registration.
extern PsObject ps_name_ParentDictArray, ps_name_ClassName, ps_name_message;

// Internal handlers shared between files.
int ps_op_object_exec(PsProcess* p);
int ps_op_array_exec(PsProcess* p);
int ps_op_file_exec(PsProcess* p);
int ps_op_string_exec(PsProcess* p);
int ps_op_parse_token(PsProcess* p);
int ps_op_end_cont(PsProcess* p);
int ps_op_defaulterrorhandler(PsProcess* p);

// ---- graphics and shape capture ------------------------------------------------------------------
// The interpreter's drawing state: matrix, path in device space, line
// attributes, colour and a save stack.
void ps_GraphicsReset();
// Drops the graphics states' references to the run's objects (the current
// fonts): called before a run's objects are swept.
void ps_GraphicsReleaseObjects();
void ps_BeginShapeCapture(const float base[6]);
Ll2List* ps_CapturedShapes();
// Forgets the captured list (its owner took it); the next painting starts
// a new one.
void ps_ForgetCapture();
// True when the run ended at a mark on a page after the first (only the
// first page that marks something is captured).
bool ps_LaterPageDropped();
PathRecord* ps_CapturePath();
void ps_RegisterColorOperators(PsObject* dict);
void ps_RegisterMatrixOperators(PsObject* dict);
void ps_RegisterGStateOperators(PsObject* dict);
void ps_RegisterPaintOperators(PsObject* dict);
void ps_RegisterPathOperators(PsObject* dict);
// `makefont`, `scalefont`, `.fontwidth` (string font → wx wy), which
// the prologue's stringwidth calls, and `eexec`, which steps over an
// encrypted font program.
void ps_RegisterTextOperators(PsObject* dict);
// The installed face that a font dictionary's FontName stands for (the
// sans face of its style when the name maps to none; null when not even
// that is installed), and its FontMatrix in m (1000 units to the em).
struct GlxScalable;
const GlxScalable* ps_FontFace(const PsObject* font, double m[6]);
// True for a font whose outlines were in an encrypted part that `eexec`
// stepped over: its text is left out (the current point still moves).
bool ps_FontEncrypted(const PsObject* font);
// The glyph of `code` in a Type 1 font whose charstrings were read from
// its encrypted part: its outline to `sink` (may be null) in glyph space,
// its width in *width; false when the font has no charstrings.  `standard`
// is StandardEncoding (a font without an Encoding array, and accented
// glyphs, use it).
struct GlxOutlineSink;
bool ps_Type1Glyph(const PsObject* font, unsigned char code, const PsObject* standard, const GlxOutlineSink* sink,
                   double* width);
// The name of the first such font whose text the run left out since the
// capture began, or null.
const char* ps_TextLeftOut();
// `filter` with its decoding filters (ps_filter.cpp).
void ps_RegisterFilterOperators(PsObject* dict);

// Quotes text as a PostScript string literal "(...)" with every byte that
// is not plain printable ASCII, and ( ) \, written as an escape.
void ps_QuoteString(const char* text, char* out, size_t out_size);
size_t ps_QuotedLength(const char* text);
