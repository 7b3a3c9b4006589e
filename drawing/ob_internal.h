// ob_internal.h - helpers shared by the drawing-object modules only.
#pragma once
#include "drawing/ob_object.h"
#include "kit/glx_mem.h"

// Diagnostics of the drawing-object code go to ob_Report (discarded).
#define OB_REPORT(comp, text) ob_ReportAt((comp), __LINE__, (text))
int ob_ReportAt(const char* comp, int line, const char* text);

// Hands the kind data and the attribute-set reference that a lender owns
// to its first borrower before the lender is destroyed; the other
// borrowers then borrow from the heir.  Returns the bits (OB_DATA_LENT,
// OB_ATTRS_LENT) whose data was handed over, which the dying lender must
// then not free.
uint32_t ob_HandOverLent(DrawObject* lender);

// Every object kind, in registration order: X(kind, class table, record
// coder).  The class tables are const and complete (ob_RegisterClass
// checks their required slots); the record coders read, write and free a
// kind's data (a shared record, QxdrCoder over the kind-data pointer).
#define OB_KIND_LIST(X)                                   \
    X(OB_KIND_IMAGE,  ob_kImageOps,  ob_QxdrImageData)    \
    X(OB_KIND_RRECT,  ob_kRRectOps,  ob_QxdrRRectData)    \
    X(OB_KIND_CIRCLE, ob_kCircleOps, ob_QxdrCircleData)   \
    X(OB_KIND_PATH,   ob_kPathOps,   ob_QxdrPathData)     \
    X(OB_KIND_TEXT,   ob_kDocOps,    ob_QxdrDocData)      \
    X(OB_KIND_BCHART, ob_kBchOps,    ob_QxdrBchData)      \
    X(OB_KIND_GROUP,  ob_kGroupOps,  ob_QxdrGroupData)    \
    X(OB_KIND_CHART,  ob_kChartOps,  ob_QxdrChartData)

#define OB_KIND_DECLARE_(kind, ops, coder) \
    extern const ClassOps ops;             \
    int coder(QxdrStream* s, void* kind_data_slot);
OB_KIND_LIST(OB_KIND_DECLARE_)
#undef OB_KIND_DECLARE_

// Dispatchers of the kind slots that the object modules call (every slot
// is called through a dispatcher).  The first two answer whether the kind
// has the slot; the others answer 0 when it has none.
bool ob_KindNewData(DrawObject* o, void** data);
bool ob_KindNotify(DrawObject* o, uint32_t* flags, const void* args);
int  ob_KindCopyData(DrawObject* dst, DrawObject* src, HashTable* map);
int  ob_KindDrawOutline(DrawObject* o);

// Calls the object's observers in order from a snapshot of its observer
// store, skipping entries removed by an earlier callback of the walk.
int ob_CallObservers(DrawObject* o, uint32_t flags, const void* args);

// Maps a point through the inverse of the object's matrix; -1 when the
// matrix cannot be inverted.
int ob_InverseMap(const DrawObject* o, float* x, float* y);

// Points every borrower at its lender's current set and kind data (after
// a change that the lender does not announce, such as a lock change).
void ob_RefreshBorrowers(DrawObject* lender);

// 1 while drawing-object records are being decoded.
int ob_IsDecoding();

// After a notice of these flags: a new, updated, reshaped or moved object
// is dirty and its display is made again.
void ob_MarkDirtyAfter(DrawObject* o, uint32_t flags);

// The attribute-set reference of a holder (object, Vrect, Vrect manager)
// with the holder's counted hold: decoding takes the hold as soon as the
// set is known; the free pass of a failed decode gives it back (`held`:
// the holder counts the set) when the set outlives the pass.
int ob_QxdrHeldAttrSet(QxdrStream* s, AttrSet** set, void* holder, bool held);

// Load check of an object record read on its own (not inside a drawing
// record or an object list): 0, or a negative status.
int vr_CheckLoadedObject(DrawObject* o);
int vr_InDrawingRecord();
// 1 while an object-list file is being read.
int ob_InListRead();
