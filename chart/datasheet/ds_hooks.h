// ds_hooks.h - the datasheet's start-up registration.
#pragma once

// Registers the datasheet record's coder and ds_FreeDatasheet in the
// presentation model's chart hooks (the other chart slots keep what they
// hold).  Called once at start-up.
void ds_RegisterHooks();

// The datasheet's step of the program's start-up (registers the hooks above).
void ds_RegisterEvents();
