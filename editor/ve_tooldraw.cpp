// ve_tooldraw.cpp - the tools' shared helpers (ve_tooldraw.h).
#include "editor/ve_tooldraw.h"

#include <cmath>
#include <cstdio>

#include "core/dbg.h"
#include "core/evt.h"
#include "drawing/dev_device.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_edit.h"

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

int vt_FeedbackBegin(Vrect* drawing, float width) {
    DrawDevice* d = vt_Device(drawing);
    if (!d) return -1;
    dev_SetCurrent(d);
    dev_GSave();
    dev_ConcatMatrix(vt_Matrix(drawing));
    GState g{};
    g.line_width = width;
    // The feedback colour: inverting what lies below, so that it shows on
    // any background and a second stroke restores it.
    g.color[1] = g.color[2] = g.color[3] = 255;
    g.raster_op = 12;                                    // exclusive-or
    dev_SetGState(GS_LINE_WIDTH | GS_COLOR | GS_RASTER_OP, &g);
    return 0;
}

void vt_FeedbackEnd(Vrect* drawing) {
    if (vt_Device(drawing)) dev_GRestore();
}

void vt_Stroke(const PathRecord* path) {
    if (path) dev_StrokePath(path, nullptr);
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
