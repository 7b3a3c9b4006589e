// glx_draw_internal.h - what the drawing port's files share (not for
// callers outside kit/).
#pragma once
#include "kit/glx_draw.h"

// Clears the current port when it is `port` (which is going away),
// without flushing it.
void glx__PortForgetCurrent(GlxPort* port);
// An image's port is destroyed with it.
void glx__PortForgetImage(GlxImage* image);
// The port of `from` becomes the port of `to` (a window's backing image
// replaced by a bigger one): whoever holds the port draws on the new one.
void glx__PortMoveImage(GlxImage* from, GlxImage* to);
// Ends a raster port; false when the port is not one.
bool glx__RasterPortDestroy(GlxPort* port);
// Raster ports stroke every line by filling the outline the host's path
// stroker makes (the reference the pen drawing is checked against) when
// set; returns the old value.
bool glx__StrokeByOutline(bool on);
// Raster ports draw every line with the host's pen, none of the straight
// axis-aligned segments as the rectangle of its pixels, when set; returns
// the old value.
bool glx__LinesAsPaths(bool on);
