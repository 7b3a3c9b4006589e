// glx_filecommit.h - whole-file replacement.  A new file is written beside
// the one it replaces (same folder, so on the same file system) and renamed
// over it only when it is complete and on the disk, so a crash or a failed
// write at any moment leaves either the old file or the new one, whole.
#pragma once
#include "kit/glx_path.h"

// A new, empty file in the folder of `target`, named ".<name>.<unique>.tmp";
// the caller owns the returned path.  Raises when it cannot be made.
GlxPath* glx_FileCreateBeside(const GlxPath* target);
// Makes `temp` (written completely and closed) the file `target`: forces
// its contents to the disk, gives it the target's permissions (or the usual
// ones for a new file), renames it over `target` and forces the folder
// entry.  On failure `temp` is removed, `target` is as it was, and the
// exception names the cause.
void glx_FileCommit(const GlxPath* temp, const GlxPath* target);
// Removes a temporary file; never raises.
void glx_FileDiscard(const GlxPath* temp);
