// glx_debug.h - debug streams, start-up and exit of the kit.
#pragma once
#include <cstdarg>
#include <cstdio>

FILE* glx_DebugStdout();
FILE* glx_DebugStderr();
FILE* glx_DebugStdin();
// Formatted print to a debug stream (null: the debug error stream).
int   glx_DebugStdio(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int   glx_DebugVStdio(FILE* stream, const char* fmt, va_list ap);

// Start the kit with the program's argument vector: records the program
// name, the start-up directory and the program directory.  Raises when the
// kit cannot start.  glx_Startup may be called again (plug-in mode) and
// then only refreshes the argument vector.
void glx_Startup(int argc, char** argv);
int  glx_StartupArgc();
char** glx_StartupArgv();
const char* glx_ProgramName();        // base name of argv[0]
bool glx_IsStarted();
// End the process with a status after flushing the debug streams.
[[noreturn]] void glx_Exit(int status);
