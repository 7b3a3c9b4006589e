// dr_hooks.cpp - the table of services borrowed from later subsystems.
#include "drawing/dr_hooks.h"

namespace {
// Holds one shared table of optional callbacks, empty at first. dr_SetHostOps replaces all slots
// at once, so to fill a few, copy the table from dr_HostOps, change the copy and set it; the
// pointer from dr_HostOps sees later changes.
DrawingHostOps g_ops = {
    .pmap_duplicate = nullptr,
    .pmap_destroy = nullptr,
    .pmap_equal = nullptr,
    .pmap_info = nullptr,
    .qxdr_pmap = nullptr,
    .text_copy = nullptr,
    .text_free = nullptr,
    .qxdr_text_ref = nullptr,
    .chart_destroy = nullptr,
    .chart_unlink_object = nullptr,
    .chart_kind = nullptr,
    .qxdr_chart = nullptr,
    .chart_notify = nullptr,
    .chart_after_load = nullptr,
    .cell_input = nullptr,
    .transfer_stopped = nullptr,
};
}  // namespace

void dr_SetHostOps(const DrawingHostOps* ops) {
    if (ops) g_ops = *ops;
    else g_ops = DrawingHostOps{};
}

const DrawingHostOps* dr_HostOps() { return &g_ops; }
