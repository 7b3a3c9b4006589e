// dr_qxdr.h - helpers of the drawing records' coders (internal).
//
// The serialiser already refuses a back-reference that names a record of
// another type (each shared record is registered with its coder).  The
// drawing records add one check: a reference to a record that its
// referrer owns alone (a path of a kind record, the render attributes of
// an attribute set, a member list, a Vrect's object list) must be a new
// record or null; a back-reference there is refused (-31), so a file can
// never make two owners free one record.
#pragma once
#include "core/qxdr.h"
#include "core/qxdr_container.h"

// Peeks at the next shared reference of a decode stream: *back becomes
// true when it is a back-reference to a record already met (not null).
int dr_PeekBackRef(QxdrStream* s, bool* back);
// Refuses (-31) a back-reference where a new record (or null) must come;
// a no-op outside decoding.
int dr_RequireNew(QxdrStream* s);

// Failure trace of the drawing records: "af error in %s at line %d\n".
int dr_Fail(int status, const char* source, int line);
#define DR_TRY(source, expr)                                        \
    do {                                                            \
        int dr_st_ = (expr);                                        \
        if (dr_st_ != 0) return dr_Fail(dr_st_, (source), __LINE__); \
    } while (0)
