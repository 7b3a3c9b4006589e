// app_shell.h - small shell-wide services: ending through the shut-down
// list, console output, and what the shell asks of the open presentations.
#pragma once

// Runs the shut-down list and ends the process with the status (returns
// in plug-in mode).
void app_ExitRun(int status);
// The kit's console output (the debug standard-output stream).
void app_ConsoleOutput(const char* text);

// The open presentations, as far as the shell needs to know them.
int  app_AnyPresentationExists();     // a current presentation exists
int  app_AnyPresentationModified();   // an open presentation is modified
