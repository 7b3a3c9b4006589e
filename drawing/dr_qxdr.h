// dr_qxdr.h - helpers of the drawing records' coders (internal).
//
// The serialiser already refuses a back-reference that names a record of
// another type (each shared record is registered with its coder).  The
// drawing records add one check: a reference to a record that its
// referrer owns alone (a path of a kind record, the render attributes of
// an attribute set, a member list, a Vrect's object list) must be a new
// record or null; a back-reference there is refused (QXDR_ERR_RECORD_ID), so a file can
// never make two owners free one record.
#pragma once
#include "core/qxdr.h"
#include "core/qxdr_container.h"

// Peeks at the next shared reference of a decode stream: *back becomes
// true when it is a back-reference to a record already met (not null).
int dr_PeekBackRef(QxdrStream* s, bool* back);
// Refuses (QXDR_ERR_RECORD_ID) a back-reference where a new record (or null) must come;
// a no-op outside decoding.
int dr_RequireNew(QxdrStream* s);
// A path that its record owns alone (a kind record's path, a Vrect's clip,
// a line-end shape): a back-reference is refused on reading; on writing
// the path record is written in place without entering the id tables
// (its id is taken), the bytes of qxdr_path_ref.
int dr_QxdrOwnedPath(QxdrStream* s, PathRecord** pp);
// In the free pass of a failed decode: true for a record that the pass
// leaves alive (finished before the failed part began, or still being
// decoded) and has not freed.  A record freed by the pass must give back
// what its decode took on such a record (a counted hold, an observer
// entry), since the record lives on with its other holders.
bool dr_Survives(QxdrStream* s, const void* record);
// An element of a list that owns its objects (a drawing's object list, a
// group's member list): an object is listed in one such list at most.
// Decoding claims the object for the list (qxdr_claim_owner) and refuses
// (QXDR_ERR_RECORD_ID) one that another list of the stream already holds,
// before the list or its holder can change it; the clean-up of a failed
// list gives up its claim on an object that outlives it.
int ob_QxdrListedObjectSlot(QxdrStream* s, void* slot);

// Damage of the drawing records goes through the one report (status.h):
// "af error in <source> at line <line>", the source being the name the
// file's coders go by (DR_SOURCE, which each file that uses DR_FAIL
// defines).
// Encode: a set's render-attribute reference written into the set's block
// (dr_render_qxdr.cpp); 0 or a negative status.
struct TxtWireOut;
struct RenderAttrs;
int rdr_QxdrRefWords(TxtWireOut& out, RenderAttrs* r);
// The raster type image paints are written with: 1 (standard), or 10000
// (compressed) once the shell's "compress" setting asks for it
// (rdr_SetImagePaintRasterType).
int rdr_ImagePaintRasterType();

#define DR_FAIL(status) kv_af_damage((status), DR_SOURCE, __LINE__)
#define DR_TRY(expr)                                   \
    do {                                               \
        int dr_st_ = (expr);                           \
        if (dr_st_ != 0) return DR_FAIL(dr_st_);       \
    } while (0)
