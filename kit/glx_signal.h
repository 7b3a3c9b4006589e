// glx_signal.h - fatal signals and a start that cannot open a display.
//
// A signal another process sent (kill) is recorded by the handler, which
// wakes the event loop when it runs; the loop then calls the program's
// handler outside the signal handler.  A request to end (SIGTERM, SIGHUP,
// SIGINT: from another process, the terminal or the kernel) always takes
// that road while the loop runs.  A fault of the program itself (a bad
// address, an abort) cannot be returned from: the handler writes the
// signal's text to the standard error and, on the loop's thread while a
// loop runs, calls the program's handler right there, on a large stack of
// its own, so that the program can still tell the user and offer to save
// (it is expected to end the process); a fault inside that call enters it
// again while the stack has room.  Elsewhere (another thread, no loop yet,
// no room) the process ends at once with the given status, as it does when
// the program's handler returns.  A second sent signal, while the first is
// being handled, ends the process at once.
#pragma once

typedef void (*GlxSignalHandler)(int sig);

// Watch a signal: `text` (kept, not copied: a literal or a string that
// lives as long as the process) is written to the standard error for a
// fault of the program's own, and the process ends with `status` when it
// must end in the handler.  Returns 0, or -1 when
// the signal cannot be watched.
int glx_SignalWatch(int sig, const char* text, int status);
// Watch a request to end: whoever sent it, it reaches the program's handler
// from the event loop; before the loop runs (or without a handler) the
// process ends at once with `status`, writing nothing.  Returns 0 or -1.
int glx_SignalWatchRequest(int sig, int status);
// Between on and off (they nest), a request to end is handed to the loop
// even while none runs: the program takes events again soon (a transfer
// that looks at them between its reads) and ends in its own handler,
// cleaning up, rather than at once inside the signal handler.
void glx_SignalDeferRequests(int on);
// The program's handler: called from the event loop for a signal that was
// recorded, and from the signal handler for a fault of the program's own
// (see above); it is expected to end the process.
void glx_SignalSetHandler(GlxSignalHandler handler);
// The recorded signal, 0 when none.
int glx_SignalPending();

// Start the user interface, or, when no display can be opened, write
// "Cannot start <program>: <reason>" to the standard error and end with
// status 2.
void glx_UiStartOrExit(const char* program);
