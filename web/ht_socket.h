// ht_socket.h - the socket side of the copy loops: one buffered input
// record per connection, line readers for headers and replies, the block
// and text copies into a stream, and the hand-off of a connection to the
// fetch record's own reader.
//
// Every read goes through HTSocketRead, which waits at most HTTimeout
// seconds for data and asks the fetch's poll function every tenth of a
// second whether to stop (HT_INTERRUPTED).  A time-out reads as -1 with
// errno ETIMEDOUT.  Binary data is copied in blocks, byte for byte; the
// text copy drops only the CR of a CR LF pair.
#pragma once

#include <cstdint>

struct HTStream;
struct HTRequest;
struct HTAtom;

struct HTInputSocket {
    char  input_buffer[4096];
    char* input_pointer;
    char* input_limit;
    int   socket;
};

// Longest line the line readers collect; a longer one is a read error.
extern const int HTMaxLineLength;

int  HTSocketRead(int socket, char* buffer, int size);
HTInputSocket* HTInputSocket_new(int socket);
void HTInputSocket_free(HTInputSocket* isoc);
int  HTInputSocket_getCharacter(HTInputSocket* isoc);
int  HTInputSocket_refill(HTInputSocket* isoc);
char* HTInputSocket_getBlock(HTInputSocket* isoc, int* length);
char* HTInputSocket_getLine(HTInputSocket* isoc);            // heap or null
char* HTInputSocket_getUnfoldedLine(HTInputSocket* isoc);    // heap or null
char* HTInputSocket_getStatusLine(HTInputSocket* isoc);      // heap or null
// Whether the reply begins with a status line, judged once its first line
// or 20 bytes have arrived: 1 with the line (heap) in *line, 0 when it has
// none (nothing is consumed), -1 on a read error or a status line longer
// than HTMaxLineLength, HT_INTERRUPTED on a stop.
int   HTInputSocket_judgeStatusLine(HTInputSocket* isoc, char** line);
int   HTInputSocket_seemsBinary(HTInputSocket* isoc);

// The copies: the byte count, or a negative status (a read error, a
// time-out, HT_INTERRUPTED).  HTCopy starts with what `isoc` (may be
// null) still buffers, and stops after `limit` bytes when it is not
// negative (a body of announced length: nothing after it is read).
int64_t HTCopy(int socket, HTInputSocket* isoc, HTStream* sink, int64_t limit = -1);
int64_t HTCopyNoCR(HTInputSocket* isoc, HTStream* sink);
int64_t HTCopyDotTerminated(HTInputSocket* isoc, HTStream* sink);

// Builds the stream stack for the document and copies the connection into
// it (or hands it to the reader).  HT_LOADED, or a negative status when
// the copy failed: the stream is then aborted, so nothing partial is kept.
int HTParseSocket(HTAtom* format, int socket, HTInputSocket* isoc, HTRequest* request, bool dot_terminated);
// Calls the fetch record's reader with the connection; its result, 0 when
// there is no reader.
int HTHandOffSocket(int socket, HTInputSocket* isoc, HTAtom* format, HTRequest* request);
