// dr_kitcolor.h - colour values to and from the kit's colours.
#pragma once
#include "document/pres_color.h"
#include "kit/glx_color.h"

// A new kit colour equal to the colour (palette references followed);
// the caller frees it with glx_ColorFree.  Null for a null colour or a
// broken palette reference.
GlxColor* dev_ColorSpec(const ColorValue* c);
// The kit's shared colour for the colour; never freed by the caller.
const GlxColor* dev_KitColor(const ColorValue* c);
// Sets the colour to RGB from the kit colour.
int dev_KitColorToRGB(const GlxColor* k, ColorValue* c);
// Follows palette references to the entry they finally name and sets that
// entry to RGB from the kit colour; the value itself is unchanged.
int dev_KitColorToEntry(const GlxColor* k, ColorValue* c);
