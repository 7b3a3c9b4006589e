// riff_internal.h - the hand-over between the container reader and the
// record handlers of presentation and style files.
#pragma once
#include "core/qxdr.h"

// Reads the data of one record chunk (every id of the read table but the
// container ids and "zebh"); mode 0 reads on, 2 reads and stops.
typedef int (*RiffRecordHandler)(QxdrStream* s, uint32_t id, uint32_t size, int mode);
void riff_SetRecordHandler(RiffRecordHandler h);

// The state of one read on a decoding stream (QxdrStream::reader): where
// the file's outer chunk ends, the chunk state of the presentation reader
// (pres_file.cpp, set by the reader for the length of its read) and the
// notes on the records decoded (pres_records.cpp).  Made on the first look
// and freed with the stream; null when memory runs out.
struct PresDecodeNotes;
struct PresStreamRead {
    long read_limit = 0;
    void* chunks = nullptr;
    PresDecodeNotes* notes = nullptr;
};
PresStreamRead* pres_StreamRead(QxdrStream* s);

// The write buffer (see riff.cpp): the stream of a writer writes into
// memory, chunk sizes are patched there, and riff_BufferDrain hands the
// bytes to the file in one big block.  riff_BufferOpen gives null when the
// file cannot tell its position or memory is short (the writer then
// writes to the file itself); one buffer is open at a time.
struct RiffWriteBuffer;
RiffWriteBuffer* riff_BufferOpen(FILE* file);
FILE*  riff_BufferStream(RiffWriteBuffer* b);      // the file to create the stream on
size_t riff_BufferHeld(RiffWriteBuffer* b);        // bytes not yet drained (stdio's own excluded)
int    riff_BufferDrain(RiffWriteBuffer* b);       // 0 or QXDR_ERR_IO
// Hands the bytes held over to the file like riff_BufferDrain, but for a
// file of more than a few blocks on a writer thread while the stream goes
// on (see riff.cpp); a block the file refused fails a later hand-over or
// drain.  0 or QXDR_ERR_IO.
int    riff_BufferHandOver(RiffWriteBuffer* b);
// Which road riff_BufferHandOver takes: a writer thread where it pays (the
// default: from the fourth block on), never one, or one for every file of
// more than one block
// (tests compare the roads).  Returns the road before.
enum RiffHandOverRoad { RIFF_HANDOVER_AUTO = 0, RIFF_HANDOVER_INLINE = 1, RIFF_HANDOVER_THREAD = 2 };
int    riff_SetHandOverRoad(int road);
void   riff_BufferClose(RiffWriteBuffer* b);       // drops what was not drained or handed over
