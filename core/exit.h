// exit.h - the shut-down list.
//
// Subsystems register clean-up callbacks and kit memory pools as they
// start; exit_run calls every callback once in registration order, then
// destroys every registered pool in registration order, and ends the
// process (outside plug-in mode).  Registration is permanent.
// Application thread only.
#pragma once
#include "kit/glx_mem.h"

struct ExitEntry;
typedef void (*ExitCallback)(void* data);
typedef int  (*ExitCallbackInt)(void* data);   // result ignored

// Appends a callback; returns the entry, or null when memory runs out
// (nothing is registered then).
ExitEntry* exit_register(ExitCallback callback, void* data);
ExitEntry* exit_register(ExitCallbackInt callback, void* data);
// Appends a callback that runs after every callback of exit_register,
// whenever either was registered: for what the others may still read
// while they run (records that outlive their owners until shut-down).
ExitEntry* exit_register_last(ExitCallback callback, void* data);
// Has the pool destroyed at shut-down, after every callback.  When no
// entry can be had it prints "Quorin_register_vpool" with the last system
// error and runs exit_run(-1).
void Quorin_register_vpool(GlxPool* pool);
// Runs the shut-down.  Outside plug-in mode ends the process through
// glx_Exit(status) and does not return; in plug-in mode it calls the
// plug-in exit hook and returns.  Registration afterwards starts fresh
// queues.
void exit_run(int status);
// Destroys one kit pool (glx_PoolDestroy).
void exit_free_pool(GlxPool* pool);

// Hooks set by the application shell at start-up.  is_plugin answers
// non-zero in plug-in mode (without a hook the process is stand-alone);
// plugin_exit runs in place of ending the process (may be null).
void exit_set_plugin_hooks(int (*is_plugin)(), void (*plugin_exit)());
