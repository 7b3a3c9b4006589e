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

// Opening and closing a resource file by its full path (read-only); the
// open raises a kit exception or answers 0 when the file cannot be opened.
ResourceId app_ResOpenPath(const char* path);
// Starts the resource layer and installs it as the kit's resource reader
// (once; app_ResOpenPath does it on first use).
void       app_ResourcesInit();
void       app_ResClosePath(ResourceId id);
