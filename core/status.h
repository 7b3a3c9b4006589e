// status.h - the one list of named status codes and the one damage report.
//
// Every function of the status-returning layers returns 0 or one of these
// negative codes.  The list below is the only place a code's value is
// written: code uses the names, traces print them (kv_status_name), and
// docs/ARCHITECTURE.md lists them.  Values are stable: callers and stored
// logs rely on them, so a new code takes a new value and none is reused.
//
// Every reader that finds damage (or a missing coder, hook or memory)
// reports it through kv_damage with its source name (the source file, or
// the name its file format's coders go by: "riff", "outliner_qxdr") and the
// real line, so the trace names where the check fired:
//   "<reader> error (status = <n>) in <source> at line <line>"
// The drawing records' coders report "af error in <source> at line <line>"
// (kv_af_damage).
// Traces go out only while tracing is on (dbg_trace); the function returns
// the status so that a failure branch can end with it.
#pragma once

// X(name, value, message)
#define KV_STATUS_LIST(X)                                                              \
    X(KV_OK,                  0,  "success")                                           \
    X(QXDR_ERR_IO,           -1,  "read or write failure, end of file, stop or bad data") \
    X(QXDR_ERR_NOMEM,        -2,  "memory could not be obtained, or a duplicate key")  \
    X(QXDR_ERR_BOUND,        -3,  "a string or count above its bound")                 \
    X(QXDR_ERR_GROWARRAY_ID, -20, "unknown growable-array id")                         \
    X(QXDR_ERR_HASH_ID,      -21, "unknown hash-table id")                             \
    X(QXDR_ERR_LIST_ID,      -23, "unknown list id")                                   \
    X(QXDR_ERR_PMAP_ID,      -24, "unknown pixel-map id")                              \
    X(QXDR_ERR_DICT_ID,      -26, "unknown dictionary id")                             \
    X(QXDR_ERR_ARRAY,        -30, "array count mismatch or unknown array id")          \
    X(QXDR_ERR_RECORD_ID,    -31, "unknown shared-record id, or a back-reference where a new record must come") \
    X(QXDR_ERR_STRING_ID,    -32, "unknown shared-string id")                          \
    X(QXDR_ERR_NO_CODER,     -33, "a union tag or object kind without a coder")        \
    X(QXDR_ERR_STOPPED,      -40, "stopped by the user")                               \
    X(QXDR_ERR_TYPE,         -41, "wrong type code, form, or a version from the future") \
    X(QXDR_ERR_NO_HOOK,      -60, "a coder or service of another subsystem is not registered") \
    X(KV_ERR_REFUSED,        -70, "a registration refused: a required slot is empty or the name is taken")

#define KV_STATUS_ENUM_(name, value, message) name = (value),
enum KvStatus { KV_STATUS_LIST(KV_STATUS_ENUM_) };
#undef KV_STATUS_ENUM_

// The code's name ("QXDR_ERR_RECORD_ID"), or "status <n>" for a value not
// in the list (a static buffer: application thread only).
const char* kv_status_name(int status);
// The code's message, or "unknown status".
const char* kv_status_text(int status);

// Traces the damage (see above) and returns status.  `file` is a source
// path (__FILE__) or a short reader name; only its last two components are
// printed.
int kv_damage(const char* reader, int status, const char* file, int line);
// The drawing records' report (see above); returns status.
int kv_af_damage(int status, const char* source, int line);

// The last two components of a source path ("resource/vbtree.cpp"), as the
// damage report prints it: for readers that also put the place of the
// check into a message for the user.
const char* kv_source_name(const char* file);

// Reports status at the line where the check fired.  The inline wrapper
// shows the compiler that the status comes back unchanged, so that a
// caller's "return on failure" is seen to return non-zero.
inline int kv_damage_here(const char* reader, int status, const char* file, int line) {
    kv_damage(reader, status, file, line);
    return status;
}
#define KV_DAMAGE(reader, status) kv_damage_here((reader), (status), __FILE__, __LINE__)
// The same with a source name of the coders' own in place of the file.
#define KV_DAMAGE_IN(reader, source, status) kv_damage_here((reader), (status), (source), __LINE__)
