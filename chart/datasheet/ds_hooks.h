// ds_hooks.h - the datasheet's start-up registration.
#pragma once

struct EventRecord;

// Registers the datasheet record's coder and ds_FreeDatasheet in the
// presentation model's chart hooks (the other chart slots keep what they
// hold).  Called once at start-up.
void ds_RegisterHooks();

// The datasheet's step of the program's start-up: the hooks above, and a
// handler of the model's event 15/62 (the current chart changed) that
// binds the datasheet window to the new current chart's datasheet when it
// is a data chart.  A second call registers nothing more.
void ds_RegisterEvents();
void ds_UnregisterEvents();
// The handler itself; it always lets the event go on (1).
int  ds_CurrentChartChanged(EventRecord* event);
