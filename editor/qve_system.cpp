// qve_system.cpp - the drawing system's one-time start-up: the Vrect
// class, the editor's own start-up, every drawing-object kind, the
// creation tools, the per-kind edit functions and the link-record hooks of
// the object serialiser.
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"

namespace {
// Process-wide: the start-up runs once.
bool g_started = false;
}  // namespace

int qve_system_init() {
    if (g_started) return 0;
    g_started = true;
    // Objects hold their link records by count, and object records code
    // them last.
    static const ObHostDataOps host = {.retain = link_Retain, .release = link_Release};
    ob_SetHostDataOps(&host);
    if (dr_Init() != 0) return -1;
    ob_SetHostDataCoder(link_ref_qxdr);
    return 0;
}
