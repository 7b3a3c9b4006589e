// app_busy.cpp - the busy cursor.  A begin gives every open window of the
// program the wait cursor (the screen's root when none is open) and keeps
// the list of the windows it gave it to; only the outermost end restores
// them.  A window opened while busy keeps its own cursor until the next
// begin.
// Inside a browser the host's window is no window of the kit: its cursor
// follows the plug-in's flags, which a begin sets and the outermost end
// clears (each posts the host window a cursor message).
#include "shell/app_busy.h"

#include <vector>

#include "core/ll2.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_plugin.h"

// The busy state: the nesting depth, the windows given the wait cursor
// (a window appears once for every begin that found it open) and how many
// windows show it because of this module (the root counts as one when no
// window was open).
struct BusyState {
    int depth = 0;
    int windows = 0;
    Ll2List* list = nullptr;
    int root = 0;
};
static BusyState s_busy;

static std::vector<GlxWindow*> open_windows() {
    std::vector<GlxWindow*> all(size_t(glx_WindowOpenList(nullptr, 0)));
    if (!all.empty()) all.resize(size_t(glx_WindowOpenList(all.data(), int(all.size()))));
    return all;
}

static void root_busy(int on) {
    if (on && !s_busy.root) glx_CursorBusyOn();
    if (!on && s_busy.root) glx_CursorBusyOff();
    s_busy.root = on;
}

void app_BusyBegin() {
    if (!s_busy.list) s_busy.list = ll2_create();
    s_busy.windows = 0;
    for (GlxWindow* w : open_windows()) {
        s_busy.windows++;
        glx_WindowSetBusy(w, true);
        if (s_busy.list) ll2_append(s_busy.list, w);
    }
    if (s_busy.windows == 0) {
        root_busy(1);
        s_busy.windows = 1;
    } else {
        root_busy(0);
    }
    if (plg_IsPluginMode()) plg_BusyCursorOn();
    s_busy.depth++;
}

void app_BusyEnd() {
    if (s_busy.depth <= 0) return;
    if (--s_busy.depth > 0) return;
    if (plg_IsPluginMode()) plg_CursorReset();
    if (s_busy.windows > 0) {
        // A window of the list closed meanwhile dropped its wait cursor
        // (and may be gone): only the windows still open are touched.
        std::vector<GlxWindow*> open = open_windows();
        for (Ll2Node* n = s_busy.list ? s_busy.list->head : nullptr; n; n = n->next)
            for (GlxWindow* w : open)
                if (w == n->data) glx_WindowSetBusy(w, false);
        if (s_busy.list) ll2_clear(s_busy.list, nullptr, nullptr);
        root_busy(0);
        s_busy.windows = 0;
    }
}

int app_IsBusy() { return s_busy.windows > 0 ? 1 : 0; }
int app_BusyDepth() { return s_busy.depth; }

void app_BusyWindowClosed(GlxWindow* w) {
    if (w && glx_WindowIsOpen(w) && glx_WindowIsBusy(w)) {
        s_busy.windows--;
        glx_WindowSetBusy(w, false);
    }
}
