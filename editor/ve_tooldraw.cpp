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

// The feedback a tool is drawing (one at a time: tools do not nest).  The
// tools wait for the pointer between strokes, and the window paints in
// that wait on the same port, resetting its state: every stroke sets the
// device, the page-to-device matrix and the pen up again.
struct Feedback {
    Vrect* drawing = nullptr;
    float width = 0;
} g_feedback;

void feedback_pen(Vrect* drawing, float width) {
    dev_ConcatMatrix(vt_Matrix(drawing));
    GState g{};
    g.line_width = width;
    // The feedback colour is black, as the handles' and outlines': the
    // device's exclusive-or rule draws in white first (which inverts what
    // lies below) and then in the pen's colour, so black inverts and a
    // second stroke restores; a white pen would invert twice and show
    // nothing.
    g.raster_op = 12;                                    // exclusive-or
    dev_SetGState(GS_LINE_WIDTH | GS_COLOR | GS_RASTER_OP, &g);
}

}  // namespace

int vt_FeedbackBegin(Vrect* drawing, float width) {
    DrawDevice* d = vt_Device(drawing);
    if (!d) return -1;
    dev_SetCurrent(d);
    dev_GSave();
    feedback_pen(drawing, width);
    g_feedback = Feedback{drawing, width};
    return 0;
}

void vt_FeedbackEnd(Vrect* drawing) {
    if (g_feedback.drawing == drawing) g_feedback = Feedback{};
    if (vt_Device(drawing)) dev_GRestore();
}

void vt_Stroke(const PathRecord* path) {
    if (!path) return;
    DrawDevice* d = g_feedback.drawing ? vt_Device(g_feedback.drawing) : nullptr;
    if (!d) {
        dev_StrokePath(path, nullptr);
        return;
    }
    dev_SetCurrent(d);
    dev_GSave();
    feedback_pen(g_feedback.drawing, g_feedback.width);
    dev_StrokePath(path, nullptr);
    dev_GRestore();
    // Drawn outside the window's paint: to the screen now (the stroke that
    // erases as well as the one that shows).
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
