// app_res.h - the shell's reads of its resource files: children by tag and
// typed values, each answering "missing" instead of raising.  They go
// through the kit's resource provider (the resource layer's reader).
#pragma once
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "shell/app_config.h"

ResourceId app_ResChild(ResourceId dict, const char* tag);      // 0 when missing
bool       app_ResInteger(ResourceId dict, const char* tag, long* out);
bool       app_ResBoolean(ResourceId dict, const char* tag, int* out);
GlxChar*   app_ResString(ResourceId dict, const char* tag);     // new string or null
GlxChar*   app_ResStringOf(ResourceId id);                      // the value of id itself
long       app_ResChildCount(ResourceId dict);
ResourceId app_ResChildAt(ResourceId dict, long index, GlxTag* out_tag);
