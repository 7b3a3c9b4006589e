// ds_hooks.h - the datasheet's start-up registration.
#pragma once

// Registers the datasheet record's coder and ds_FreeDatasheet in the
// presentation model's chart hooks (the other chart slots keep what they
// hold).  Called once at start-up.
void ds_RegisterHooks();
