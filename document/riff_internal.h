// riff_internal.h - the hand-over between the container reader and the
// record handlers of presentation and style files.
#pragma once
#include "core/qxdr.h"

// Reads the data of one record chunk (every id of the read table but the
// container ids and "zebh"); mode 0 reads on, 2 reads and stops.
typedef int (*RiffRecordHandler)(QxdrStream* s, uint32_t id, uint32_t size, int mode);
void riff_SetRecordHandler(RiffRecordHandler h);
void riff_ResetReader();
