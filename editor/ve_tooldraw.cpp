// ve_tooldraw.cpp - the tools' shared helpers (ve_tooldraw.h).
#include "editor/ve_tooldraw.h"

#include <cmath>
#include <cstdio>

#include "core/dbg.h"
#include "core/evt.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"
#include "kit/glx_draw.h"

const VrectProps* vt_Props(const Vrect* drawing) {
    if (drawing && drawing->props) return drawing->props;
    return vr_DefaultProps();
}

DrawDevice* vt_Device(Vrect* drawing) {
    EditState* s = ve_State(drawing);
    return s ? s->view.device : nullptr;
}

const float* vt_Matrix(Vrect* drawing) {
    static const float identity[6] = {1, 0, 0, 1, 0, 0};
    EditState* s = ve_State(drawing);
    return s ? s->view.matrix : identity;
}

const float* vt_Inverse(Vrect* drawing) {
    static const float identity[6] = {1, 0, 0, 1, 0, 0};
    EditState* s = ve_State(drawing);
    return s ? s->view.inverse : identity;
}

namespace {
// The feedback pen of the tool drawing now (tools run one at a time: a
// tool holds the pointer until its gesture ends).
struct FeedbackPen {
    Vrect* drawing;
    float width;
    int depth;   // begins not yet ended
};
FeedbackPen g_pen{};
}  // namespace

int vt_FeedbackBegin(Vrect* drawing, float width) {
    if (!vt_Device(drawing)) return -1;
    if (g_pen.depth > 0 && g_pen.drawing == drawing && g_pen.width == width) {
        g_pen.depth++;
        return 0;
    }
    g_pen = FeedbackPen{drawing, width, 1};
    dev_SetCurrent(vt_Device(drawing));
    return 0;
}

void vt_FeedbackEnd(Vrect* drawing) {
    if (g_pen.depth > 0 && g_pen.drawing == drawing && --g_pen.depth == 0) g_pen = FeedbackPen{};
}

void vt_Stroke(const PathRecord* path) {
    if (!path || g_pen.depth <= 0) return;
    DrawDevice* d = vt_Device(g_pen.drawing);
    // Each stroke opens the area's port afresh: while the tool waited for
    // the pointer, other drawing (a repaint, the rulers' pointer marks)
    // took the port over.
    if (!d || dev_SetCurrent(d) != 0) return;
    dev_GSave();
    dev_ConcatMatrix(vt_Matrix(g_pen.drawing));
    // The feedback colour is the one of the handles and outlines: black in
    // exclusive-or, which the device draws as an inversion of what lies
    // below (its white pass), so that it shows on any background and a
    // second stroke restores it.  (White would be inverted twice: nothing.)
    GState g{};
    g.line_width = g_pen.width;
    g.raster_op = 12;                                    // exclusive-or
    dev_SetGState(GS_LINE_WIDTH | GS_COLOR | GS_RASTER_OP, &g);
    dev_StrokePath(path, nullptr);
    dev_GRestore();
    // Drawn outside the window's paint: to the screen now, or the user
    // would see no band until the gesture had ended.
    if (dev_Kind(d) == DEV_KIND_WINDOW) glx_DrawFlush();
}

int vt_Trace(const char* source, int line, const char* text) {
    dbg_trace("qve vr: in %s at %d, %s\n", source, line, text);
    return -1;
}

float vt_PixelsAcross(Vrect* drawing, float pixels) {
    const float* m = vt_Inverse(drawing);
    return std::fabs(pixels * (m[0] + m[2]));
}

float vt_PixelsDown(Vrect* drawing, float pixels) {
    const float* m = vt_Inverse(drawing);
    return std::fabs(pixels * (m[1] + m[3]));
}

float vt_SnapDistance(Vrect* drawing) { return vt_PixelsAcross(drawing, 8); }

void vt_Broadcast(int32_t category, int32_t code, void* subject, void* context) {
    EventRecord e{};
    e.category = category;
    e.code = code;
    e.subject = subject;
    e.context = context;
    evt_broadcast(&e);
}

void* vt_WindowItem(Vrect* drawing) {
    DrawDevice* d = vt_Device(drawing);
    return d ? static_cast<void*>(dev_WindowItem(d)) : nullptr;
}

int vt_NextEvent(DrawDevice* device, DeviceEvent* out, int poll) {
    for (;;) {
        int rc = dev_NextEvent(device, out, poll);
        if (rc != 0 || out->type != DEV_EV_NONE) return rc;
    }
}
