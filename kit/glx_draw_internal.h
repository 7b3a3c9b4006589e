// glx_draw_internal.h - what the drawing port's files share (not for
// callers outside kit/).
#pragma once
#include "kit/glx_draw.h"

// Clears the current port when it is `port` (which is going away),
// without flushing it.
void glx__PortForgetCurrent(GlxPort* port);
// Ends a raster port; false when the port is not one.
bool glx__RasterPortDestroy(GlxPort* port);
