// app_main.h - the system's own entry point: start-up in a fixed order,
// the event loop inside the fatal-error frame, and the orderly shut-down.
//
// app_main serves the authoring program, the view-only viewer and the
// engine behind the browser plug-in (where it returns instead of ending
// the process).  Exit statuses: 0 orderly, 2 the kit could not start, -1
// fatal error.
#pragma once
#include "shell/app_options.h"

// The whole run: start-up, loop, shut-down.  Returns 0 in plug-in mode;
// stand-alone the shut-down ends the process.
int app_main(int argc, char** argv);

// The pieces of app_main, for the plug-in thread and tests.
// Steps 1-12 of start-up; ends the process itself for "-help" (0) and when
// the kit cannot start (2).
void app_Start(int argc, char** argv, AppOptions* opts);
// Step 13: the event loop, inside the fatal-error frame unless
// ZEB_NO_GALAXY_HANDLER is set.
void app_RunLoop();
// The shut-down: frees the names, closes the trace, stops web access and
// runs the shut-down list with status 0.
void app_Shutdown(AppOptions* opts);

// Plug-in mode: set by the plug-in entry points before app_main runs.
int  plg_IsPluginMode();
void plg_SetPluginMode(int on);
