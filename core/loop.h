// loop.h - nested runs of the kit's event loop, the event flush, the
// cancel poll of long transfers, and the screen's colour depth.
//
// util_run_loop counts the nesting depth: the outermost loop of main
// counts as 1, a message box shown from a command runs at depth 2.
// Application thread only.
#pragma once

struct GlxEvent;

int  util_loop_depth();
// Raises the depth, runs the kit's event loop until a stop request,
// lowers the depth.
void util_run_loop();
// Handles the events queued so far and returns: posts a stop event behind
// them and runs a nested loop with the shell's input filter installed
// (input events of types 1, 2, 8 and 9 are swallowed meanwhile).
void util_flush_events();
// Handler of the stop event that util_flush_events posts; returns 1.
int  util_stop_loop_event(GlxEvent* event);
// Progress callback of long transfers: the shell's Stop flag (which
// flushes pending events first).  Non-zero means cancel.  Without the
// shell's hook there is no Stop button and the answer is 0.
int  util_poll_cancel();
// Colour depth of the screen in bits, measured once: planes x bits per
// pixel, anything above 8 reported as 24.
int  util_screen_depth();

// Hooks set by the application shell: its input filter for the flush
// (push installs, pop restores) and its Stop flag.
void util_set_input_filter_hooks(void (*push)(), void (*pop)());
void util_set_stop_hook(int (*stop_requested)());
