// app_fsguard.h - the kit's raising file-system calls wrapped so that a
// failure becomes a plain result (and, for a directory listing, a notice).
#pragma once
#include <cstddef>
#include "kit/glx_path.h"

// A directory listing, or null: "Directory Name" shows DT1001, "Access"
// DT1002, other failures nothing.  A path without elements is ".".
GlxDir* app_OpenDirectory(const GlxPath* path);
// 1 when the mode was set; 0 for a URL ("://") or a failure.
int app_SetFileMode(const GlxChar* path, unsigned mode);
// Writes items; a failed write is swallowed (the caller checks the file).
// Returns 1 when written, 0 when the write failed.
int app_StreamWriteGuarded(const void* buffer, size_t item_size, size_t count, GlxFileStream* stream);
