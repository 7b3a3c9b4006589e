// glx_signal.h - fatal signals and a start that cannot open a display.
//
// A fatal signal's handler does only what a signal handler may: it records
// the signal and, when another process sent it while the event loop runs,
// wakes the loop, which then calls the program's own handler outside the
// signal handler.  A fault of the program itself (a bad address, an abort)
// cannot be returned from: the handler writes the signal's text and ends
// the process at once with the given status.  A request to end (SIGTERM,
// SIGHUP, SIGINT: from another process, the terminal or the kernel) is
// always handed to the loop while it runs.  A second watched signal, while
// the first is being handled, ends the process at once.
#pragma once

typedef void (*GlxSignalHandler)(int sig);

// Watch a signal: `text` (kept, not copied: a literal or a string that
// lives as long as the process) is written to the standard error when the
// process must end in the handler, with `status`.  Returns 0, or -1 when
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
// Called from the event loop, outside the signal handler, for a signal that
// was recorded; it is expected to end the process.
void glx_SignalSetHandler(GlxSignalHandler handler);
// The recorded signal, 0 when none.
int glx_SignalPending();

// Start the user interface, or, when no display can be opened, write
// "Cannot start <program>: <reason>" to the standard error and end with
// status 2.
void glx_UiStartOrExit(const char* program);
