// dbg.cpp - the "-d" debug stream and the trace switch.
#include "core/dbg.h"
#include <cstdarg>
#include <cstring>
#include "kit/glx_debug.h"

static FILE* g_debug = nullptr;
// Off until asked for: a library user (a test, the plug-in, a tool) sees
// no coder chatter unless it switches tracing on.
static int g_trace = 0;

void dbg_open(const char* name) {
    if (!name) return;
    if (strcmp(name, "stderr") == 0) {
        g_debug = glx_DebugStderr();
    } else if (strcmp(name, "stdout") == 0) {
        g_debug = glx_DebugStdout();
    } else {
        g_debug = fopen(name, "w");
        if (!g_debug) glx_DebugStdio(nullptr, "Unable to open %s for debug output \n", name);
    }
}

void dbg_print(const char* fmt, ...) {
    if (!g_debug) return;
    va_list ap;
    va_start(ap, fmt);
    glx_DebugVStdio(g_debug, fmt, ap);
    va_end(ap);
}

void dbg_close() {
    if (g_debug && g_debug != glx_DebugStderr() && g_debug != glx_DebugStdout()) fclose(g_debug);
    g_debug = nullptr;
}

FILE* dbg_stream() { return g_debug; }

int dbg_trace(const char* fmt, ...) {
    if (!g_trace) return 0;
    va_list ap;
    va_start(ap, fmt);
    glx_DebugVStdio(glx_DebugStderr(), fmt, ap);
    va_end(ap);
    return 0;
}

void dbg_trace_on() { g_trace = 1; }
void dbg_trace_off() { g_trace = 0; }
int dbg_trace_is_on() { return g_trace; }
