// qve_link.h - the drawing system's start-up (qve_system_init) and the
// link record of drawing objects: making, holding, copying and freeing
// records, and their serialised form inside object records.
//
// Ownership: see LinkRecord in ve_records.h (counted; each holder one
// count; the last release frees the strings and the picture).
#pragma once
#include "editor/ve_records.h"

struct QxdrStream;

// The one-time start-up of the drawing system: the Vrect class, the
// editor's hooks, every object kind, the creation tools, the per-kind edit
// functions and the link-record coder.  0, or -1 at the first failing
// step.  Runs once per process; later calls return 0 at once.
int qve_system_init();

// A new record of the given kind with empty strings and no picture, held
// by nobody (holders 0); null when memory runs out.
LinkRecord* link_New(int32_t kind);
// A deep copy (strings and picture copied), held by nobody; null on failure.
LinkRecord* link_Copy(const LinkRecord* r);
// Frees a record no holder holds (holders 0) with what it owns.
void link_Free(LinkRecord* r);
// Holds and lets go of a record (null is fine); the last release frees it.
void link_Retain(LinkRecord* r);
void link_Release(LinkRecord* r);
// Sets one of the record's strings to a copy of the text (null: empty);
// 0 or -1 when memory runs out (the old text stays).
int link_SetString(GlxChar** field, const GlxChar* text);

// Codes the fields of one record in a stream pass (decode, free, encode);
// 0 or the failing primitive's status.
int link_qxdr(QxdrStream* s, LinkRecord* r);
// Codes an object's link-record pointer through the shared-record
// reference coder (the host-data hook of the object serialiser).
int link_ref_qxdr(QxdrStream* s, LinkRecord** rec);

// Largest picture side and area a stored link picture may have.
enum : int32_t { LINK_PICTURE_MAX_SIDE = 8192, LINK_PICTURE_MAX_AREA = 16 * 1024 * 1024 };
