// glx_ui_internal.h - what the kit's user-interface files share among
// themselves (not for callers outside kit/).  Host-toolkit objects cross
// these calls as void pointers so that no header names the toolkit.
#pragma once
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "kit/glx_draw.h"

// The host image (QImage*) of a kit image; rows are top-down there.
void* glx__ImageHost(GlxImage* image);
const void* glx__ImageHostConst(const GlxImage* image);
// A kit image that wraps a copy of a host image (QImage*), depth 24.
GlxImage* glx__ImageFromHost(const void* qimage);
// Host font (QFont*) of a kit font.
const void* glx__FontHost(const GlxFont* font);
// Run the input filters; 1 when one swallowed the event.
int glx__RunInputFilters(const GlxInputEvent* event);
// The kit's time stamp in milliseconds.
uint32_t glx__NowMs();
// Reset a raster port to a fresh state over a clip of rectangles (device
// space, y up); count 0 means the whole image.
void glx__PortReset(GlxPort* port, const GlxRect* clip, int count);
// Register the kit's named classes (also called by glx_ObjectLoad).
void glx_UiRegisterClasses();
