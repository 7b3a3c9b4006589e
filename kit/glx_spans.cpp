// glx_spans.cpp - the span fill of the drawing port (see glx_spans.h).
#include "kit/glx_spans.h"
#include "kit/glx_draw.h"

#include <cstdio>

// Fills rectangles by trying three ways in order: the raster port's own fill, then the recording
// port's log line followed by the same fill on the port it wraps, then one path under the identity
// matrix.
bool glx__RasterFillDeviceRects(GlxPort* port, const int32_t* rects, int count);
bool glx__RecorderPass(GlxPort* port, const char* line, GlxPort** inner);
bool glx__IsRasterPort(const GlxPort* port);

static void fill_on(GlxPort* port, const GlxSpanRect* rects, int count) {
    if (!port || !rects || count <= 0) return;
    // The cast below reads the rectangles as plain int32_t words, so the struct must hold four of
    // them without padding.
    static_assert(sizeof(GlxSpanRect) == 4 * sizeof(int32_t), "four words");
    if (glx__RasterFillDeviceRects(port, reinterpret_cast<const int32_t*>(rects), count)) return;
    char line[48];
    std::snprintf(line, sizeof line, "fill_spans %d", count);
    GlxPort* inner = nullptr;
    if (glx__RecorderPass(port, line, &inner)) {
        fill_on(inner, rects, count);
        return;
    }
    // Another driver: one path of rectangles under the identity matrix.
    port->state->save(port);
    // The rectangles are already in device pixels, so the current matrix must not map them again.
    GlxMatrix id = glx_MatrixIdentity();
    port->state->set_matrix(port, &id);
    port->draw->new_path(port);
    for (int i = 0; i < count; ++i)
        if (rects[i].w > 0 && rects[i].h > 0)
            port->draw->rect_path(port, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    port->draw->fill_path(port, GLX_FILL_WINDING);
    port->draw->new_path(port);
    port->state->restore(port);
}

void glx_DrawFillSpans(const GlxSpanRect* rects, int count) { fill_on(glx_PortCurrent(), rects, count); }

int glx_DrawPortPaintsSpans() { return glx__IsRasterPort(glx_PortCurrent()) ? 1 : 0; }
