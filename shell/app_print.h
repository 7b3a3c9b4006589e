// app_print.h - printing and publishing join the shell: their commands
// in the command table, the status-line services of a running job, the
// display unit and locale they read, and the preferences' document
// folder for the datasheet's import.
//
// Lives in a library of its own (shell_print) as it builds on show/; a
// program without it leaves the print and publish commands disabled.
#pragma once

// Binds the commands and hooks; called once at start-up.
void app_PrintInit();
