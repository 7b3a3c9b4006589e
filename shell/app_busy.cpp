// app_busy.cpp - the busy cursor.  The kit sets the wait cursor on every
// window of the program (and on windows that open meanwhile); the shell
// keeps the nesting depth so that only the outermost end restores it.
// Inside a browser the host's window is no window of the kit: its cursor
// follows the plug-in's flags, which a begin sets and the outermost end
// clears (each posts the host window a cursor message).
#include "shell/app_busy.h"

#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_plugin.h"

static int s_depth = 0;

void app_BusyBegin() {
    glx_CursorBusyOn();
    if (plg_IsPluginMode()) plg_BusyCursorOn();
    s_depth++;
}

void app_BusyEnd() {
    if (s_depth <= 0) return;
    if (--s_depth == 0) {
        if (plg_IsPluginMode()) plg_CursorReset();
        while (glx_CursorIsBusy()) glx_CursorBusyOff();
    } else {
        glx_CursorBusyOff();
    }
}

int app_IsBusy() { return s_depth > 0 ? 1 : 0; }
int app_BusyDepth() { return s_depth; }

// The kit drops the cursor of a window when it closes; nothing to count.
void app_BusyWindowClosed(GlxWindow*) {}
