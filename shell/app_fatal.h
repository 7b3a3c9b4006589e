// app_fatal.h - the one way the system gives up: FatalError tells the user
// what happened, offers to save modified presentations and ends the
// process with status -1 (in plug-in mode it returns instead).
//
// Codes keep the numbering of the original run-time: 10 and 11 are memory
// faults, 22 an abort, 30 an exception that escaped the event loop.  The
// signal handlers map the host's signals by meaning: SIGBUS -> 10,
// SIGSEGV -> 11, SIGABRT -> 22.
#pragma once
#include "kit/glx_string.h"

enum {
    APP_FATAL_BUS = 10,
    APP_FATAL_SEGV = 11,
    APP_FATAL_ABORT = 22,
    APP_FATAL_EXCEPTION = 30,
    APP_FATAL_MAX_CALLS = 1000,
};

void FatalError(int code);
// Routes SIGBUS, SIGSEGV and SIGABRT to FatalError, and SIGTERM, SIGHUP and
// SIGINT to app_EndOnRequest, unless ZEB_NO_HANDLERS is set.  Returns 1
// when installed.
int  install_signal_handlers();
// The code a host signal maps to (0 for a signal that is not routed).
int  app_FatalCodeOfSignal(int sig);
const char* app_FatalText(int code);
// 1 for a request to end the program (SIGTERM, SIGHUP, SIGINT).
int  app_IsEndRequest(int sig);
// Writes every modified presentation to its autosave file (the periodic
// autosave's file, never the document itself) without showing a message;
// 0, or minus the number of presentations that could not be written.
int  app_AutosaveModified();
// The end on a request: app_AutosaveModified, then the shut-down list
// (exit_run: the speller writes the user's words, work files go) ends the
// process with status 128 + sig.  Called from the event loop, never from
// the handler.
[[noreturn]] void app_EndOnRequest(int sig);
// The message FatalError shows before the tag's text (new kit string).
GlxChar* app_FatalMessage(int code);
// Set once FatalError built its message; saves then go through save-as and
// the quit question is not asked.
int  app_FatalFlag();
int  app_FatalCallCount();

// What FatalError needs from the rest of the shell and the document layer,
// as one table so that a test can watch it.  Every slot is required; the
// defaults are the shell's own functions.
struct FatalHooks {
    void (*restore_input_filter)();                  // app_InputFilterRestore
    void (*drop_failed_save)();                      // the save road's clean-up
    int  (*any_modified)();                          // an open presentation modified?
    int  (*ask_wait)(const char* tag, const GlxChar* before);   // EXIT1002, no cancel
    void (*notice_wait)(const char* tag, const GlxChar* before); // FATAL1000
    int  (*close_all_ask)();                         // app_CloseAllAsk
    void (*remove_autosaves)();                      // app_RemoveAllAutosaves
    void (*quit_steps)();                            // app_QuitSteps
    void (*end)(int status);                         // exit_run
    void (*console)(const char* text);               // the kit's console output
};
static_assert(sizeof(FatalHooks) == 10 * sizeof(void*), "FatalHooks slots");
// Replaces the hooks (null: the defaults); returns the previous table.
const FatalHooks* app_SetFatalHooks(const FatalHooks* hooks);
const FatalHooks* app_DefaultFatalHooks();
