// dbg.h - debug output ("-d") and the trace switch.
//
// Two separate outputs: the debug stream chosen on the command line with
// "-d" (dbg_open/dbg_print/dbg_close), and the trace switch that gates the
// error lines of every record coder (dbg_trace, always onto the kit's debug
// error stream).  Application thread only; plain process-wide state.
#pragma once
#include <cstdio>

// "stderr" and "stdout" select the kit's debug streams; any other name is
// created for writing.  On failure the stream stays unset and
// "Unable to open %s for debug output \n" is printed.
void dbg_open(const char* name);
// Formats onto the "-d" stream when one is set; otherwise nothing.
void dbg_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Closes a file opened by dbg_open (never the kit's own streams); later
// dbg_print calls write nothing.
void dbg_close();
// The "-d" stream, or null.
FILE* dbg_stream();

// Formats onto the kit's debug error stream while tracing is on.  Always
// returns 0 so that a failure branch can end with its result.
int  dbg_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dbg_trace_on();
void dbg_trace_off();
int  dbg_trace_is_on();        // 1 or 0; tracing starts off
