// Shared helpers of the interpreter tests: one system dictionary with every
// operator family (and, for the import tests, the real prologue), and a
// run of a program text that reports the operand stack as printed text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"

struct PsRun {
    std::string stack;    // the operand stack, bottom first, each printed at depth 3
    std::string out;      // what the program printed
    int error = 0;        // the fatal code or the uncaught error, 0 when none
};

// The bare system dictionary (no prologue), made once.
inline PsObject* ps_TestSystem() {
    static PsObject sys = {};
    static bool made = false;
    if (!made) {
        ps_LimitsDefault(&ps_limits);
        sys = ps_MakeDict();
        ps_InitTypes();
        ps_RegisterCoreOperators(&sys);
        ps_RegisterGraphicsOperators(&sys);
        made = true;
    }
    return &sys;
}

inline PsRun ps_TestRun(const std::string& program, PsObject* system = nullptr) {
    PsRun r;
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    ps_SetOutput(out);
    PsObject* pristine = system ? system : ps_TestSystem();
    // Each run gets its own copy of the system dictionary, made inside the
    // arena so that whatever the program leaves behind is swept.
    ps_ArenaBegin();
    PsObject sys = ps_MakeDict();
    PsDictSnapshot* snap = ps_DictSnapshot(pristine, false);
    for (uint32_t i = 0; i < snap->count; ++i) {
        PsObject k = snap->pairs[2 * i], v = snap->pairs[2 * i + 1];
        ps_ObjectRef(&k);
        ps_ObjectRef(&v);
        ps_DictDefine(&sys, &k, &v);
    }
    ps_DictSnapshotFree(snap);
    PsObject proc = ps_ProcessNew(program.data(), program.size(), &sys);
    PsProcess* p = ps_ProcessOf(&proc);
    ps_ObjectRef(&p->std_in);
    ps_ObjectRef(&p->std_out);
    ps_ObjectRef(&p->std_err);
    PsObject in = p->std_in, o = p->std_out, e = p->std_err;
    ps_ProcessRun(&proc);
    r.error = p->fatal ? p->fatal : p->uncaught;
    char* sbuf = nullptr;
    size_t slen = 0;
    FILE* sf = open_memstream(&sbuf, &slen);
    PsStream* ss = ps_StreamFile(sf, false, true, false);
    // Printed within the run's limits too: a program can leave a stack
    // whose printing would never end.
    int32_t fatal = p->fatal;
    p->fatal = 0;
    p->ops = 0;
    ps_NoteRunning(p);
    for (uint32_t i = 0; i < p->otop && !p->fatal; ++i) {
        if (i) ps_StreamWrite(ss, " ", 1);
        ps_PrintObject(ss, &p->os[i], 3);
    }
    ps_NoteRunning(nullptr);
    p->fatal = fatal;
    ps_StreamClose(ss);
    std::fclose(sf);
    r.stack.assign(sbuf, slen);
    std::free(sbuf);
    ps_ObjectUnref(&proc);
    ps_ObjectUnref(&in);
    ps_ObjectUnref(&o);
    ps_ObjectUnref(&e);
    ps_ObjectUnref(&sys);
    ps_GraphicsReleaseObjects();
    ps_ArenaSweep();
    std::fclose(out);
    ps_SetOutput(nullptr);
    r.out.assign(buf, len);
    std::free(buf);
    return r;
}

// The locale directory of the build tree (compiled resources).
inline std::string ps_TestLocaleDir() {
    const char* b = std::getenv("KV_BUILD_DIR");
    return std::string(b ? b : ".") + "/locale/C";
}
