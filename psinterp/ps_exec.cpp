// ps_exec.cpp - the execution engine: stacks, frames, the flat run loop,
// dispatch of executable objects, errors and unwinding, processes with
// their standard files and entries, and the system and control operators.
//
// The run loop pops the top frame and calls its handler; a handler finds
// its own frame just above the top (ps_OwnFrame) and re-pushes it to stay.
// Stacks grow with realloc; storage moves, so handlers re-read positions.
// Limits: each stack's depth, the operations of a run and its wall time
// end the run through ps_SetFatal; `stopped` cannot catch them.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "psinterp/ps_core.h"

PsObject ps_name_ParentDictArray = {}, ps_name_ClassName = {}, ps_name_message = {};

namespace {
FILE* g_output = nullptr;
std::vector<std::string> g_allowed;

uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
}  // namespace

void ps_SetOutput(FILE* out) { g_output = out; }
void ps_AllowFile(const char* path) {
    if (path) g_allowed.emplace_back(path);
}
void ps_ClearAllowedFiles() { g_allowed.clear(); }
const std::vector<std::string>& ps_AllowedFiles() { return g_allowed; }

// ---- stacks ---------------------------------------------------------------------------
void ps_GrowOperandStackSlow(PsProcess* p, uint32_t n) {
    if (p->otop + n > ps_limits.operand_depth) ps_SetFatal(p, PSERR_LIMITCHECK);
    if (p->ocap - p->otop <= n) {
        uint32_t cap = p->otop + n + 16 + p->ocap / 2;
        p->os = static_cast<PsObject*>(ps_Realloc(p->os, sizeof(PsObject) * cap));
        p->ocap = cap;
    }
}

void ps_GrowExecStackSlow(PsProcess* p, uint32_t n) {
    if (p->etop + n > ps_limits.exec_depth) ps_SetFatal(p, PSERR_LIMITCHECK);
    if (p->ecap - p->etop <= n + 2) {
        uint32_t cap = p->etop + n + 16 + p->ecap / 2;
        p->es = static_cast<PsFrame*>(ps_Realloc(p->es, sizeof(PsFrame) * cap));
        std::memset(p->es + p->ecap, 0, sizeof(PsFrame) * (cap - p->ecap));
        p->ecap = cap;
    }
}

void ps_GrowDictStack(PsProcess* p, uint32_t n) {
    if (p->dtop + n > ps_limits.dict_depth) ps_SetFatal(p, PSERR_LIMITCHECK);
    if (p->dcap - p->dtop <= n) {
        uint32_t cap = p->dtop + n + 8;
        p->ds = static_cast<PsObject*>(ps_Realloc(p->ds, sizeof(PsObject) * cap));
        p->dcap = cap;
    }
}

void ps_Push(PsProcess* p, const PsObject& o) {
    ps_GrowOperandStack(p, 1);
    p->os[p->otop++] = o;
}

void ps_PopN(PsProcess* p, uint32_t n) {
    while (n-- > 0 && p->otop > 0) ps_ObjectUnref(&p->os[--p->otop]);
}

int ps_GetOperands(PsProcess* p, const char* format, ...) {
    size_t n = std::strlen(format);
    va_list ap;
    va_start(ap, format);
    for (size_t i = 0; i < n; ++i) {
        const PsObject& o = p->os[p->otop - n + i];
        if (!ps_IsNumber(o)) {
            va_end(ap);
            return -1;
        }
        double d = ps_Num(o);
        switch (format[i]) {
        case 'd': *va_arg(ap, double*) = d; break;
        case 'f': *va_arg(ap, float*) = ps_Type(o) == PS_REAL ? o.v.f : float(d); break;
        case 'i': {
            int32_t v;
            if (ps_Type(o) == PS_INTEGER) v = o.v.i;
            else if (d != d || d >= 2147483648.0 || d <= -2147483649.0) v = int32_t(int64_t(d > 0 ? 2147483647.0 : -2147483648.0));
            else v = int32_t(d);
            *va_arg(ap, int32_t*) = v;
            break;
        }
        default:
            va_end(ap);
            return -1;
        }
    }
    va_end(ap);
    return int(n);
}

bool ps_ChargeWork(uint64_t units) {
    PsProcess* p = ps_RunningProcess();
    if (!p) return true;
    p->ops += units;
    if (p->ops > ps_limits.operations) ps_SetFatal(p, PSERR_EXECLIMIT);
    if (p->ops >= p->next_clock) {
        p->next_clock = p->ops + 4096;
        if (now_ns() > p->deadline_ns) ps_SetFatal(p, PSERR_EXECLIMIT);
        // The host's Stop, for a program that runs without reading.
        else if (ps_ReadAbortHook && ps_ReadAbortHook(nullptr) == 0) ps_SetFatal(p, PSERR_EXECLIMIT);
    }
    return p->fatal == 0;
}

// ---- frames and errors -------------------------------------------------------------------
PsFrame* ps_PushFrame(PsProcess* p, PsHandler h, int phase) {
    ps_GrowExecStack(p, 1);
    PsFrame* f = &p->es[p->etop++];
    std::memset(f, 0, sizeof *f);
    f->handler = h;
    f->phase = int8_t(phase);
    return f;
}

void ps_RaiseError(PsProcess* p, int code) {
    p->err = code;
    p->last_error = code;
    // The offending command, for the host's report: the name being
    // executed (an undefined name), or the operator that raised it.
    p->error_command[0] = 0;
    if (p->etop > 0) {
        const PsFrame* top = &p->es[p->etop - 1];
        const char* name = nullptr;
        if (top->handler == ps_op_object_exec && ps_Type(top->slot[0]) == PS_NAME) name = top->slot[0].v.name;
        else name = ps_OperatorName(top->handler);
        if (name) std::snprintf(p->error_command, sizeof p->error_command, "%s", name);
    }
    ps_PushFrame(p, ps_op_defaulterrorhandler, 0);
}

int ps_OpError(PsProcess* p, int code) {
    ps_GrowExecStack(p, 2);
    ps_Repush(p);
    ps_RaiseError(p, code);
    return 1;
}

void ps_SetFatal(PsProcess* p, int code) {
    if (!p->fatal) p->fatal = code;
}

void ps_FrameCleanup(PsProcess* p) {
    PsFrame* f = &p->es[p->etop];
    if (f->cleanup) {
        f->cleanup(p);
    } else {
        int n = f->phase > 4 ? 4 : f->phase;
        for (int i = n - 1; i >= 0; --i) ps_ObjectUnref(&f->slot[i]);
    }
    f = &p->es[p->etop];
    f->cleanup = nullptr;
    f->key = 0;
}

void ps_UnwindTo(PsProcess* p, int key) {
    while (p->etop > 0) {
        p->etop--;
        PsFrame* f = &p->es[p->etop];
        if (f->handler == ps_op_end_cont) return;
        if (!p->fatal && key && f->key == key) return;
        ps_FrameCleanup(p);
    }
}

// Reads the value of an executable name for execution; 0 or an error.
static int lookup_value(PsProcess* p, const PsObject& name, PsObject* out) {
    PsObject holder = {};
    PsObject* v = ps_LookupName(p, &name, &holder);
    if (!v) return PSERR_UNDEFINED;
    return ps_ReadValue(p, v, &holder, out);
}

void ps_PushExec(PsProcess* p, const PsObject& o) {
    PsFrame* f = ps_PushFrame(p, ps_op_object_exec, 1);
    f->slot[0] = o;
}

void ps_ExecObject(PsProcess* p, PsObject o) {
    ps_GrowExecStack(p, 2);
    if (!ps_IsExec(o)) {
        ps_Push(p, o);
        return;
    }
    int t = ps_Type(o);
    if (t == PS_NAME) {
        PsObject v;
        int r = lookup_value(p, o, &v);
        if (r) {
            ps_PushExec(p, o);
            ps_RaiseError(p, r);
            return;
        }
        // A name's value goes where its frame would have sent it: a
        // literal to the operand stack, an operator to a frame of its own.
        if (!ps_IsExec(v)) ps_Push(p, v);
        else if (ps_Type(v) == PS_OPERATOR) ps_PushFrame(p, v.v.op, 0);
        else ps_PushExec(p, v);
    } else if (t == PS_OPERATOR) {
        ps_PushFrame(p, o.v.op, 0);
    } else if (ps_TypeExec(t)) {
        PsFrame* f = ps_PushFrame(p, ps_TypeExec(t), 1);
        f->slot[0] = o;
    } else {
        ps_Push(p, o);
    }
}

// ---- internal handlers ----------------------------------------------------------------------
// Each frame handler checks the frame it is given before it reads a slot:
// a frame of the wrong kind (which only a fault in the engine could
// build) raises typecheck, after the slots the frame owns are released.
static bool frame_is(const PsFrame* f, int type, int phase_lo, int phase_hi) {
    if (f->phase < phase_lo || f->phase > phase_hi || ps_Type(f->slot[0]) != type || !f->slot[0].b.body) return false;
    if (type == PS_FILE && !static_cast<PsFileBody*>(f->slot[0].b.body)->stream) return false;
    return true;
}

static int bad_frame(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase >= 1 && f->phase <= 4) ps_FrameCleanup(p);
    f = ps_OwnFrame(p);
    f->phase = 0;
    std::memset(f->slot, 0, sizeof f->slot);
    return ps_OpError(p, PSERR_TYPECHECK);
}
int ps_op_object_exec(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase != 1) return bad_frame(p);
    PsObject o = f->slot[0];
    if (!ps_IsExec(o)) {
        ps_Push(p, o);
        return 1;
    }
    int t = ps_Type(o);
    if (t == PS_NAME) {
        PsObject v;
        int r = lookup_value(p, o, &v);
        ps_GrowExecStack(p, 2);
        f = ps_OwnFrame(p);
        if (r) {
            ps_Repush(p);
            ps_RaiseError(p, r);
            return 1;
        }
        f->slot[0] = v;
        f->phase = 1;
        ps_Repush(p);
        return 1;
    }
    if (t == PS_OPERATOR) {
        f->handler = o.v.op;
        f->phase = 0;
        f->slot[0] = ps_MakeNull();
        ps_Repush(p);
        return 1;
    }
    if (PsHandler h = ps_TypeExec(t)) {
        f->handler = h;
        f->phase = 1;
        ps_Repush(p);
        return 1;
    }
    ps_Push(p, o);
    return 1;
}

int ps_op_array_exec(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (!frame_is(f, PS_ARRAY, 1, 2) || (f->phase == 2 && ps_Type(f->slot[1]) != PS_INTEGER)) return bad_frame(p);
    if (f->phase == 1) {
        if (ps_Len(f->slot[0]) == 0) {
            ps_ObjectUnref(&f->slot[0]);
            return 1;
        }
        f->phase = 2;
        f->slot[1] = ps_MakeInt(int32_t(ps_Off(f->slot[0])));
    }
    uint32_t idx = uint32_t(f->slot[1].v.i);
    uint32_t end = ps_Off(f->slot[0]) + ps_Len(f->slot[0]);
    if (idx >= end) {
        ps_ObjectUnref(&f->slot[0]);
        return 1;
    }
    // Literal elements go to the operand stack in one visit, each charged
    // as a step of its own; the first name or operator ends the visit.
    auto* body = static_cast<PsArrayBody*>(f->slot[0].b.body);
    for (;;) {
        PsObject e = idx < body->count ? body->elems[idx] : ps_MakeNull();
        ps_ObjectRef(&e);
        f->slot[1].v.i = int32_t(idx + 1);
        const bool last = idx + 1 >= end;
        int t = ps_Type(e);
        if (ps_IsExec(e) && (t == PS_NAME || t == PS_OPERATOR)) {
            if (last) ps_ObjectUnref(&f->slot[0]);   // last element: the procedure's frame goes first
            else ps_Repush(p);
            ps_ExecObject(p, e);
            return 1;
        }
        ps_Push(p, e);
        if (last) {
            ps_ObjectUnref(&f->slot[0]);
            return 1;
        }
        if (!ps_ChargeWork(1)) {
            ps_Repush(p);
            return 1;
        }
        ++idx;
    }
}

int ps_op_parse_token(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (!frame_is(f, PS_FILE, 1, 1)) return bad_frame(p);
    PsObject file = f->slot[0];
    auto* fb = static_cast<PsFileBody*>(file.b.body);
    p->scanner.stream = fb->stream;
    PsObject o = {};
    int r = ps_ScanToken(&p->scanner, &o, p);
    p->scanner.stream = nullptr;
    ps_ObjectUnref(&file);
    if (r) {
        if (!p->fatal) ps_RaiseError(p, r);
        return 1;
    }
    ps_Push(p, o);
    return 1;
}

int ps_op_file_exec(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (!frame_is(f, PS_FILE, 1, 2)) return bad_frame(p);
    if (f->phase == 1) {
        f->slot[1] = ps_MakeNull();
        f->phase = 2;
        PsObject file = f->slot[0];
        ps_ObjectRef(&file);
        ps_GrowExecStack(p, 2);
        ps_Repush(p);
        PsFrame* t = ps_PushFrame(p, ps_op_parse_token, 1);
        t->slot[0] = file;
        return 1;
    }
    if (p->otop == 0 || ps_Type(ps_Top(p)) == PS_EOF) {
        if (p->otop) p->otop--;
        ps_ObjectUnref(&f->slot[0]);
        return 1;
    }
    f->phase = 1;
    PsObject o = p->os[--p->otop];
    ps_GrowExecStack(p, 2);
    ps_Repush(p);
    int t = ps_Type(o);
    if (ps_IsExec(o) && (t == PS_NAME || t == PS_OPERATOR)) ps_ExecObject(p, o);
    else ps_Push(p, o);
    return 1;
}

int ps_StringToFile(PsObject* file, const unsigned char* chars, size_t len) {
    ps_ObjectInit(file, PS_FILE);
    auto* b = static_cast<PsFileBody*>(file->b.body);
    b->stream = ps_StreamMemory(chars, len);
    b->mode = ps_Strdup("r");
    file->type |= PS_EXEC;
    return 0;
}

int ps_op_string_exec(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (!frame_is(f, PS_STRING, 1, 1)) return bad_frame(p);
    PsObject s = f->slot[0];
    PsObject file = {};
    ps_StringToFile(&file, ps_StringData(&s), ps_Len(s));
    ps_ObjectUnref(&s);
    f = ps_OwnFrame(p);
    f->slot[0] = file;
    f->handler = ps_op_file_exec;
    f->phase = 1;
    ps_Repush(p);
    return 1;
}

int ps_op_end_cont(PsProcess* p) {
    p->done = 1;
    if (p->etop == 1) p->etop = 0;
    return 0;
}

int ps_op_defaulterrorhandler(PsProcess* p) {
    if (!p->fatal) {
        if (ps_Type(p->error_dict) != PS_DICT) p->error_dict = ps_MakeDict();
        unsigned char zero = 0;
        PsObject msg = ps_MakeString(&zero, 1);
        PsObject key = ps_name_message;
        ps_DictDefine(&p->error_dict, &key, &msg);
    }
    ps_UnwindTo(p, PS_KEY_STOPPED);
    if (p->es[p->etop].handler == ps_op_end_cont && p->err) p->uncaught = p->err;
    ps_Repush(p);
    return 1;
}

// ---- token ---------------------------------------------------------------------------------
static int op_token(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase == 0) {
        if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
        PsObject& a = ps_Top(p);
        if (ps_Type(a) != PS_STRING && ps_Type(a) != PS_FILE) return ps_OpError(p, PSERR_TYPECHECK);
        ps_GrowExecStack(p, 2);
        f = ps_OwnFrame(p);
        PsObject src = a;
        p->otop--;
        PsObject file = src;
        if (ps_Type(src) == PS_FILE) {
            f->slot[0] = src;   // the reference moves into the frame
            f->phase = 1;
        } else {
            f->slot[0] = src;
            ps_StringToFile(&f->slot[1], ps_StringData(&src), ps_Len(src));
            f->phase = 2;
            file = f->slot[1];
        }
        ps_ObjectRef(&file);
        ps_Repush(p);
        PsFrame* t = ps_PushFrame(p, ps_op_parse_token, 1);
        t->slot[0] = file;
        return 1;
    }
    if (p->otop < 1) {   // the scanner failed: nothing was read
        for (int i = f->phase; i-- > 0;) ps_ObjectUnref(&f->slot[i]);
        return 1;
    }
    PsObject got = ps_Top(p);
    bool eof = ps_Type(got) == PS_EOF;
    if (f->phase == 1) {
        ps_ObjectUnref(&f->slot[0]);
        if (eof) ps_Top(p) = ps_MakeBool(false);
        else ps_Push(p, ps_MakeBool(true));
        return 1;
    }
    PsObject str = f->slot[0];
    auto* fb = static_cast<PsFileBody*>(f->slot[1].b.body);
    size_t used = fb->stream->pos;
    ps_ObjectUnref(&f->slot[1]);
    if (eof) {
        ps_ObjectUnref(&str);
        ps_Top(p) = ps_MakeBool(false);
        return 1;
    }
    uint32_t len = ps_Len(str);
    if (used > len) used = len;
    ps_SetWin(str, ps_Off(str) + uint32_t(used), len - uint32_t(used));
    p->otop--;
    ps_Push(p, str);
    ps_Push(p, got);
    ps_Push(p, ps_MakeBool(true));
    return 1;
}

void ps_RegisterTokenOperator(PsObject* dict) {
    ps_InitRealTables();
    ps_RegisterOperator(dict, "token", op_token);
}

// ---- processes ---------------------------------------------------------------------------------
PsProcess* ps_ProcessOf(const PsObject* proc) {
    return ps_Type(*proc) == PS_PROC ? static_cast<PsDictBody*>(proc->b.body)->proc : nullptr;
}

static PsObject std_file(PsStream* s) {
    PsObject o = {};
    ps_ObjectInit(&o, PS_FILE);
    static_cast<PsFileBody*>(o.b.body)->stream = s;
    return o;
}

PsObject ps_ProcessNew(const char* program, size_t len, PsObject* dict) {
    auto* p = static_cast<PsProcess*>(ps_Calloc(sizeof(PsProcess)));
    p->std_in = std_file(ps_StreamMemory("", 0));
    p->std_out = std_file(ps_StreamFile(g_output, false, true, false));
    p->std_err = std_file(ps_StreamFile(g_output, false, true, false));
    p->error_dict = ps_MakeNull();
    p->name = ps_MakeNull();
    p->flags = 1;
    ps_ObjectInit(&p->self, PS_PROC);
    static_cast<PsDictBody*>(p->self.b.body)->proc = p;
    p->dcap = 2;
    p->ds = static_cast<PsObject*>(ps_Alloc(sizeof(PsObject) * 2));
    p->ds[0] = *dict;
    ps_ObjectRef(dict);
    p->dtop = 1;
    p->dfloor = 1;
    p->ecap = 4;
    p->es = static_cast<PsFrame*>(ps_Calloc(sizeof(PsFrame) * 4));
    ps_PushFrame(p, ps_op_end_cont, 0);
    if (len > 65535) len = 65535;
    PsObject text = ps_MakeString(program, len);
    text.type |= PS_EXEC;
    ps_PushExec(p, text);
    ps_ObjectRef(&p->self);
    return p->self;
}

int ps_ProcessRun(PsObject* proc) {
    PsProcess* p = ps_ProcessOf(proc);
    if (!p) return -1;
    if (ps_limits.operand_depth == 0) ps_LimitsDefault(&ps_limits);
    ps_ObjectRef(proc);
    ps_NoteRunning(p);
    size_t mem_base = ps_MemUsed();
    (void)mem_base;
    p->deadline_ns = now_ns() + uint64_t(ps_limits.millis) * 1000000ull;
    p->next_clock = p->ops + 4096;
    try {
        for (;;) {
            if (p->fatal && !p->fatal_unwound) {
                p->fatal_unwound = 1;
                ps_UnwindTo(p, 0);
                if (p->etop < p->ecap && p->es[p->etop].handler == ps_op_end_cont) ps_Repush(p);
            }
            if (p->etop == 0) break;
            p->etop--;
            if (p->es[p->etop].handler(p) == 0) break;
            // One operation (ps_ChargeWork(1) for the running process,
            // which is p), the limits looked at only when one may be near.
            if (++p->ops > ps_limits.operations || p->ops >= p->next_clock) ps_ChargeWork(0);
        }
    } catch (const PsOutOfMemory&) {
        ps_SetFatal(p, PSERR_VMERROR);
        ps_UnwindTo(p, 0);
        p->done = 1;
        p->etop = 0;
    }
    ps_NoteRunning(nullptr);
    if (p->fatal) p->last_error = p->fatal;
    ps_StreamFlush(static_cast<PsFileBody*>(p->std_out.b.body)->stream);
    ps_StreamFlush(static_cast<PsFileBody*>(p->std_err.b.body)->stream);
    bool finished = p->done || p->etop == 0;
    ps_ObjectUnref(proc);
    if (finished) {
        PsObject self = p->self;
        p->self = ps_MakeNull();
        ps_ObjectUnref(&self);
    }
    return 0;
}

void ps_ArenaUnlink(PsBody* b);

void ps_ProcessFree(PsObject* o) {
    auto* b = static_cast<PsDictBody*>(o->b.body);
    ps_ArenaUnlink(b);
    PsProcess* p = b->proc;
    if (p) {
        ps_ObjectUnref(&p->std_in);
        ps_ObjectUnref(&p->std_out);
        ps_ObjectUnref(&p->std_err);
        ps_ObjectUnref(&p->error_dict);
        ps_ObjectUnref(&p->name);
        ps_ScannerFree(&p->scanner);
        // Frames still on the stack hold references: release them too.
        while (p->etop > 0) {
            p->etop--;
            ps_FrameCleanup(p);
        }
        ps_Free(p->es);
        for (uint32_t i = 0; i < p->otop; ++i) ps_ObjectUnref(&p->os[i]);
        ps_Free(p->os);
        for (uint32_t i = 0; i < p->dtop; ++i) ps_ObjectUnref(&p->ds[i]);
        ps_Free(p->ds);
        ps_Free(p);
    }
    ps_DictFreeTable(o);
    ps_Free(b);
}

void ps_DumpProcess(PsProcess*, PsStream*) {}

// ---- process entries ---------------------------------------------------------------------------
static int process_entry(PsProcess* /*run*/, int selector, PsObject* holder, PsObject* value) {
    PsProcess* p = ps_ProcessOf(holder);
    if (!p) return PSERR_TYPECHECK;
    int index = selector / 2;
    bool read = selector & 1;
    PsObject* slot = nullptr;
    switch (index) {
    case 0:
        if (read) {
            ps_SetType(*value, PS_BOOLEAN);
            value->v.i = p->flags & 1;
            return 0;
        }
        if (ps_Type(*value) != PS_BOOLEAN) return PSERR_TYPECHECK;
        p->flags = value->v.i ? (p->flags | 1) : (p->flags & ~1u);
        return 0;
    case 1: slot = &p->std_in; break;
    case 2: slot = &p->std_out; break;
    case 3: slot = &p->std_err; break;
    case 4:
        if (read) {
            *value = ps_MakeName("the_only_proc", false);
            return 0;
        }
        return PSERR_INVALIDACCESS;
    case 5:
        if (read) {
            *value = p->name;
            ps_ObjectRef(value);
            return 0;
        }
        if (ps_Type(*value) != PS_STRING) return PSERR_TYPECHECK;
        ps_ObjectRef(value);
        ps_ObjectUnref(&p->name);
        p->name = *value;
        return 0;
    case 6:
        if (read) {
            *value = p->error_dict;
            ps_ObjectRef(value);
            return 0;
        }
        return PSERR_INVALIDACCESS;
    default:
        return PSERR_RANGECHECK;
    }
    if (read) {
        *value = *slot;
        ps_ObjectRef(value);
        return 0;
    }
    if (ps_Type(*value) != PS_FILE) return PSERR_TYPECHECK;
    PsStream* s = static_cast<PsFileBody*>(value->b.body)->stream;
    if (index == 1 ? !(s && s->readable) : !(s && s->writable)) return PSERR_INVALIDACCESS;
    ps_ObjectRef(value);
    ps_ObjectUnref(slot);
    *slot = *value;
    return 0;
}

void ps_RegisterProcessEntries() {
    PsObject* td = ps_TypeDict(PS_PROC);
    if (!td) return;
    const char* names[] = {"Autobind", "Stdin", "Stdout", "Stderr", "State", "ProcessName", "$error"};
    for (int i = 0; i < 7; ++i) ps_DefineMagic(td, names[i], process_entry, i);
}

// ---- system operators ------------------------------------------------------------------------
static int op_null(PsProcess* p) {
    ps_Push(p, ps_MakeNull());
    return 1;
}

static int op_refcnt(PsProcess* p) {
    if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    PsObject& o = ps_Top(p);
    int32_t n = -1;
    if (ps_IsComposite(ps_Type(o))) {
        uint32_t r = o.b.body->refs;
        n = r > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(r) - 1;
    }
    ps_ObjectUnref(&o);
    o = ps_MakeInt(n);
    return 1;
}

static PsStream* out_stream(PsProcess* p) { return static_cast<PsFileBody*>(p->std_out.b.body)->stream; }

static int op_dump(PsProcess* p) {
    ps_DumpProcess(p, out_stream(p));
    return 1;
}

static int op_dbxstop(PsProcess* p) {
    ps_StreamPrintf(out_stream(p), "dbxstop\n");
    return 1;
}

static int op_assert(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    PsObject& o = ps_Top(p);
    if (f->phase == 0) {
        if (ps_Type(o) == PS_BOOLEAN) {
            bool ok = o.v.i;
            p->otop--;
            if (!ok) {
                ps_StreamPrintf(static_cast<PsFileBody*>(p->std_err.b.body)->stream, "%s:%d assertion failure\n",
                                "ps_core", 98);
                p->otop++;
                return ps_OpError(p, PSERR_RANGECHECK);
            }
            return 1;
        }
        if (ps_Type(o) == PS_ARRAY) {
            ps_GrowExecStack(p, 2);
            f = ps_OwnFrame(p);
            f->phase = 1;
            f->slot[0] = o;
            p->otop--;
            PsObject again = f->slot[0];
            ps_ObjectRef(&again);
            ps_Repush(p);
            ps_PushExec(p, again);
            return 1;
        }
        return ps_OpError(p, PSERR_TYPECHECK);
    }
    if (ps_Type(o) != PS_BOOLEAN) return ps_OpError(p, PSERR_TYPECHECK);
    if (!o.v.i) return ps_OpError(p, PSERR_RANGECHECK);
    ps_ObjectUnref(&f->slot[0]);
    f->phase = 0;
    p->otop--;
    return 1;
}

static int op_shutdown(PsProcess* p) {
    ps_SetFatal(p, PSERR_SHUTDOWN);   // ends this run only, never the program
    return 1;
}

void ps_RegisterSystemOperators(PsObject* dict) {
    ps_name_ParentDictArray = ps_MakeName("ParentDictArray", false);
    ps_name_ClassName = ps_MakeName("ClassName", false);
    ps_name_message = ps_MakeName("message", false);
    ps_RegisterOperator(dict, "dump", op_dump);
    ps_RegisterOperator(dict, "dbxstop", op_dbxstop);
    ps_RegisterOperator(dict, "assert", op_assert);
    ps_RegisterOperator(dict, "null", op_null);
    ps_RegisterOperator(dict, "shutdown", op_shutdown);
    ps_RegisterOperator(dict, "refcnt", op_refcnt);
    ps_RegisterOperator(dict, "defaulterrorhandler", ps_op_defaulterrorhandler);
    // The frame handlers (.end_cont, .object_exec, .array_exec,
    // .parse_token, .file_exec, .string_exec) are the engine's own: they
    // run only in frames the engine builds and have no name a program
    // could call them by.
}

// ---- control operators ---------------------------------------------------------------------------
static int op_exec(PsProcess* p) {
    if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    PsFrame* f = ps_OwnFrame(p);
    f->handler = ps_op_object_exec;
    f->phase = 1;
    f->slot[0] = p->os[--p->otop];
    ps_Repush(p);
    return 1;
}

static int op_if(PsProcess* p) {
    if (p->otop < 2) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    if (ps_Type(ps_Top(p, 1)) != PS_BOOLEAN) return ps_OpError(p, PSERR_TYPECHECK);
    bool c = ps_Top(p, 1).v.i;
    PsObject proc = ps_Top(p);
    p->otop -= 2;
    if (c) {
        PsFrame* f = ps_OwnFrame(p);
        f->handler = ps_op_object_exec;
        f->phase = 1;
        f->slot[0] = proc;
        ps_Repush(p);
    } else {
        ps_ObjectUnref(&proc);
    }
    return 1;
}

static int op_ifelse(PsProcess* p) {
    if (p->otop < 3) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    if (ps_Type(ps_Top(p, 2)) != PS_BOOLEAN) return ps_OpError(p, PSERR_TYPECHECK);
    bool c = ps_Top(p, 2).v.i;
    PsObject a = ps_Top(p, 1), b = ps_Top(p);
    p->otop -= 3;
    ps_ObjectUnref(c ? &b : &a);
    PsFrame* f = ps_OwnFrame(p);
    f->handler = ps_op_object_exec;
    f->phase = 1;
    f->slot[0] = c ? a : b;
    ps_Repush(p);
    return 1;
}

// Runs a loop body from the loop's own frame (re-pushed here).
static void run_body(PsProcess* p) {
    ps_GrowExecStack(p, 2);
    PsObject body = ps_OwnFrame(p)->slot[0];
    ps_ObjectRef(&body);
    ps_Repush(p);
    ps_ExecObject(p, body);
}

static int op_repeat(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase == 0) {
        if (p->otop < 2) return ps_OpError(p, PSERR_STACKUNDERFLOW);
        if (ps_Type(ps_Top(p, 1)) != PS_INTEGER) return ps_OpError(p, PSERR_TYPECHECK);
        f->phase = 2;
        f->slot[0] = ps_Top(p);
        f->slot[1] = ps_Top(p, 1);
        p->otop -= 2;
    }
    // The count is tested before it is lowered: a count of INT_MIN ends
    // the loop instead of wrapping round.
    int32_t n = f->slot[1].v.i;
    if (n <= 0) {
        ps_ObjectUnref(&f->slot[0]);
        f->key = 0;
        return 1;
    }
    f->slot[1].v.i = n - 1;
    f->key = PS_KEY_LOOP;
    run_body(p);
    return 1;
}

static int op_loop(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase == 0) {
        if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
        f->phase = 1;
        f->slot[0] = p->os[--p->otop];
    }
    f->key = PS_KEY_LOOP;
    run_body(p);
    return 1;
}

static int op_for(PsProcess* p) {
    PsFrame* f = ps_OwnFrame(p);
    if (f->phase == 0) {
        if (p->otop < 4) return ps_OpError(p, PSERR_STACKUNDERFLOW);
        if (!ps_IsNumber(ps_Top(p, 1)) || !ps_IsNumber(ps_Top(p, 2)) || !ps_IsNumber(ps_Top(p, 3)))
            return ps_OpError(p, PSERR_TYPECHECK);
        f->phase = 4;
        f->slot[0] = ps_Top(p);
        f->slot[1] = ps_Top(p, 1);
        f->slot[2] = ps_Top(p, 2);
        f->slot[3] = ps_Top(p, 3);
        p->otop -= 4;
        PsObject &lim = f->slot[1], &inc = f->slot[2], &ctl = f->slot[3];
        if (ps_Type(inc) == PS_REAL && ps_Type(ctl) == PS_INTEGER) ctl = ps_MakeReal(float(ctl.v.i));
        if (ps_Type(ctl) == PS_REAL) {
            if (ps_Type(inc) == PS_INTEGER) inc = ps_MakeReal(float(inc.v.i));
            if (ps_Type(lim) == PS_INTEGER) lim = ps_MakeReal(float(lim.v.i));
        } else if (ps_Type(lim) == PS_REAL) {
            double d = double(lim.v.f);
            lim = ps_MakeInt(d != d ? 0 : d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : int32_t(d));
        }
    }
    PsObject &lim = f->slot[1], &inc = f->slot[2], &ctl = f->slot[3];
    double c = ps_Num(ctl), i = ps_Num(inc), l = ps_Num(lim);
    if ((i < 0 && c < l) || (i > 0 && c > l)) {
        ps_ObjectUnref(&f->slot[0]);
        f->key = 0;
        return 1;
    }
    ps_Push(p, ctl);
    f = ps_OwnFrame(p);
    if (ps_Type(f->slot[3]) == PS_INTEGER) {
        // Stops at the wrap instead of counting round for ever.
        int64_t next = int64_t(f->slot[3].v.i) + f->slot[2].v.i;
        if (next > INT32_MAX || next < INT32_MIN) {
            // The next control value would wrap: make the stop test end it.
            bool up = f->slot[2].v.i > 0;
            f->slot[1] = ps_MakeInt(up ? INT32_MIN : INT32_MAX);
            f->slot[3].v.i = up ? INT32_MAX : INT32_MIN;
        } else {
            f->slot[3].v.i = int32_t(next);
        }
    } else {
        f->slot[3].v.f = float(double(f->slot[3].v.f) + double(f->slot[2].v.f));
    }
    f->key = PS_KEY_LOOP;
    run_body(p);
    return 1;
}

static bool has_key_frame(PsProcess* p, int key) {
    for (uint32_t i = p->etop; i-- > 0;)
        if (p->es[i].key == key) return true;
    return false;
}

static int op_exit(PsProcess* p) {
    if (!has_key_frame(p, PS_KEY_LOOP)) return ps_OpError(p, PSERR_RANGECHECK);
    ps_UnwindTo(p, PS_KEY_LOOP);
    ps_FrameCleanup(p);
    return 1;
}

static int op_stop(PsProcess* p) {
    p->err = PSERR_STOP;
    ps_UnwindTo(p, PS_KEY_STOPPED);
    ps_Repush(p);
    return 1;
}

static int op_stopped_cont(PsProcess* p) {
    bool stopped = p->err != 0;
    p->err = 0;
    ps_OwnFrame(p)->key = 0;
    ps_Push(p, ps_MakeBool(stopped));
    return 1;
}

static int op_stopped(PsProcess* p) {
    if (p->otop < 1) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    ps_GrowExecStack(p, 2);
    PsFrame* f = ps_OwnFrame(p);
    f->handler = op_stopped_cont;
    f->key = PS_KEY_STOPPED;
    PsObject o = p->os[--p->otop];
    ps_Repush(p);
    ps_PushExec(p, o);
    return 1;
}

static int op_quit(PsProcess* p) {
    ps_UnwindTo(p, PS_KEY_QUIT);
    ps_Repush(p);
    return 1;
}

// any /errorname signalerror: raises the named error as if the operator
// running had met it (a name this interpreter has no code for raises
// `undefined`, as `undefinedresource` and `invalidfont` do).
static int op_signalerror(PsProcess* p) {
    if (p->otop < 2) return ps_OpError(p, PSERR_STACKUNDERFLOW);
    const PsObject& n = ps_Top(p);
    if (ps_Type(n) != PS_NAME) return ps_OpError(p, PSERR_TYPECHECK);
    static const struct {
        const char* name;
        int code;
    } kCodes[] = {{"invalidaccess", PSERR_INVALIDACCESS}, {"limitcheck", PSERR_LIMITCHECK},
                  {"rangecheck", PSERR_RANGECHECK},       {"VMerror", PSERR_VMERROR},
                  {"dictstackunderflow", PSERR_DICTSTACKUNDERFLOW}, {"ioerror", PSERR_IOERROR},
                  {"undefinedresult", PSERR_UNDEFINEDRESULT}, {"nocurrentpoint", PSERR_NOCURRENTPOINT},
                  {"unmatchedmark", PSERR_UNMATCHEDMARK},   {"undefinedfilename", PSERR_UNDEFINEDFILENAME},
                  {"typecheck", PSERR_TYPECHECK},           {"stackunderflow", PSERR_STACKUNDERFLOW}};
    int code = PSERR_UNDEFINED;
    for (const auto& c : kCodes)
        if (n.v.name && std::strcmp(n.v.name, c.name) == 0) code = c.code;
    // VMerror from a program is an error like the others, not the run's end.
    if (code == PSERR_VMERROR) code = PSERR_LIMITCHECK;
    ps_PopN(p, 2);
    return ps_OpError(p, code);
}

static int op_currentprocess(PsProcess* p) {
    PsObject s = p->self;
    ps_ObjectRef(&s);
    ps_Push(p, s);
    return 1;
}

void ps_RegisterControlOperators(PsObject* dict) {
    ps_RegisterOperator(dict, "exec", op_exec);
    ps_RegisterOperator(dict, "quit", op_quit);
    ps_RegisterOperator(dict, "if", op_if);
    ps_RegisterOperator(dict, "ifelse", op_ifelse);
    ps_RegisterOperator(dict, "repeat", op_repeat);
    ps_RegisterOperator(dict, "loop", op_loop);
    ps_RegisterOperator(dict, "for", op_for);
    ps_RegisterOperator(dict, "exit", op_exit);
    ps_RegisterOperator(dict, "stop", op_stop);
    ps_RegisterOperator(dict, "stopped", op_stopped);
    ps_RegisterOperator(dict, "signalerror", op_signalerror);
}

void ps_RegisterProcessOperators(PsObject* dict) { ps_RegisterOperator(dict, "currentprocess", op_currentprocess); }

void ps_RegisterCoreOperators(PsObject* dict) {
    ps_RegisterSystemOperators(dict);
    ps_RegisterStringOperators(dict);
    ps_RegisterTokenOperator(dict);
    ps_RegisterFileOperators(dict);
    ps_RegisterControlOperators(dict);
    ps_RegisterTypeOperators(dict);
    ps_RegisterStackOperators(dict);
    ps_RegisterRelationalOperators(dict);
    ps_RegisterDictOperators(dict);
    ps_RegisterAccessOperators(dict);
    ps_RegisterArrayOperators(dict);
    ps_RegisterProcessOperators(dict);
    ps_RegisterMathOperators(dict);
    ps_RegisterClassOperators(dict);
    ps_RegisterDecrypt(dict);
    ps_RegisterProcessEntries();
}
