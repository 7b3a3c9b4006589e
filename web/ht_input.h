// ht_input.h - the file side of the copy loops: a local file copied into a
// stream, converted through the stream stack, or handed to the fetch
// record's own reader.  (The socket side belongs to the network loaders.)
#pragma once

#include <cstdint>
#include <cstdio>

struct HTStream;
struct HTRequest;
struct HTAtom;

struct HTInputSocket;

// A source of raw data handed to a caller's reader: a local file, or a
// connection with what its input buffer already holds.  WwwSource_read
// reads either, counting the bytes and calling the progress function
// (a non-zero answer stops the reading).
struct WwwSource {
    FILE*          file;     // a local file, or null
    int            socket;   // a socket, or -1
    HTInputSocket* input;    // the connection's buffer, or null
    int64_t        length;   // announced length of the rest, -1 when unknown
    int64_t        total;    // bytes delivered so far
    HTRequest*     request;
    int          (*on_progress)(int64_t total, int64_t so_far);
};
// Bytes delivered (0 at the end), a progress function's non-zero answer,
// or a negative read status.
int WwwSource_read(WwwSource* source, int count, char* buffer);

// Copies the file into the stream in blocks, calling the fetch's progress
// callback; HT_LOADED, or HT_INTERRUPTED when the callback asks to stop.
int HTFileCopy(FILE* fp, HTStream* sink);
// Converts a local file of the given type into the request's output
// (through the stream stack), or hands it to the fetch record's reader in
// a hand-off fetch.  Returns a load status.
int HTParseFile(HTAtom* format, FILE* fp, HTRequest* request);
