// glx_spans.h - filling many device-space rectangles (the rows of a
// scan-converted area) in one call of the drawing port.
//
// Rectangles are x, y, width, height in device pixels (y up), not mapped
// by the current matrix; they are painted in the port's colour with its
// drawing function and clip.  On the raster port this is one painter pass;
// the recording port logs one line "fill_spans <count>"; any other port
// gets one path of closed rectangles filled with the non-zero rule under
// the identity matrix.
#pragma once
#include <cstdint>

struct GlxSpanRect {
    int32_t x, y, w, h;
};

void glx_DrawFillSpans(const GlxSpanRect* rects, int count);
// 1 when the current port is an image's raster port, which paints spans
// into its pixels itself (a caller may then scan-convert areas on its own
// and hand over only their spans); 0 for any other port or none.
int glx_DrawPortPaintsSpans();
// The points after the start of a cubic curve (x0 y0 x1 y1 x2 y2 x3 y3),
// flattened as the drawing port's pen flattens curves when it lays out
// dashes; out holds x, y pairs.  The count of points, -1 when more than
// `capacity` would be needed or on bad arguments.
int glx_DrawFlattenCurve(const double curve[8], double* out, int capacity);
