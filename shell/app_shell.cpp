// app_shell.cpp - ending through the shut-down list, console output and
// the native-window helpers.
#include "shell/app_shell.h"

#include "core/exit.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_util.h"

void app_ExitRun(int status) { exit_run(status); }

void app_ConsoleOutput(const char* text) {
    glx_DebugStdio(glx_DebugStdout(), "%s", text ? text : "");
}

void app_WindowTopmost(GlxWindow* window) {
    if (!window) return;
    glx_WindowSetFlags(window, glx_WindowGetFlags(window) | GLX_WINDOW_STAY_ON_TOP);
    glx_WindowRaise(window);
}

void app_ForegroundWindow(GlxWindow* window) {
    if (window) glx_WindowRaise(window);
}
