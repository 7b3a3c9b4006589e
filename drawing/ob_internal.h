// ob_internal.h - helpers shared by the drawing-object modules only.
#pragma once
#include "drawing/ob_object.h"

// Diagnostics of the drawing-object code go to ob_Report (discarded).
#define OB_REPORT(comp, text) ob_ReportAt((comp), __LINE__, (text))
int ob_ReportAt(const char* comp, int line, const char* text);

// Kit allocations raise on failure; these give null instead.
void* ob_TryAlloc(size_t n);
char* ob_TryStrdup(const char* s);

// Hands the kind data and the attribute-set reference that a lender owns
// to its first borrower before the lender is destroyed; the other
// borrowers then borrow from the heir.  Returns the bits (OB_DATA_LENT,
// OB_ATTRS_LENT) whose data was handed over, which the dying lender must
// then not free.
uint32_t ob_HandOverLent(DrawObject* lender);

// Kind coder registration (drawing files).
typedef int (*ObKindCoder)(QxdrStream* s, void** kind_data);
int ob_RegisterKindCoder(int32_t kind, ObKindCoder coder);
void ob_SetKindCoders(int count, const void* table, ObKindCoder dflt);

// Kind registrations of the file records.
int ob_group_InitFile();
int ob_chart_InitFile();
int ob_path_InitFile();
int ob_circ_InitFile();
int ob_rf_InitFile();
int ob_image_InitFile();
int ob_doc_InitFile();
int ob_bch_InitFile();

// The default class tables of a kind (mutable: filled at start-up).
ClassOps* ob_PathOps();
ClassOps* ob_RRectOps();
ClassOps* ob_CircleOps();
ClassOps* ob_ImageOps();
ClassOps* ob_DocOps();
ClassOps* ob_BchOps();
ClassOps* ob_GroupOps();
ClassOps* ob_ChartOps();

// Maps a point through the inverse of the object's matrix; -1 when the
// matrix cannot be inverted.
int ob_InverseMap(const DrawObject* o, float* x, float* y);

// Points every borrower at its lender's current set and kind data (after
// a change that the lender does not announce, such as a lock change).
void ob_RefreshBorrowers(DrawObject* lender);

// 1 while drawing-object records are being decoded.
int ob_IsDecoding();

// Load check of an object record read on its own (not inside a drawing
// record or an object list): 0, or a negative status.
int vr_CheckLoadedObject(DrawObject* o);
int vr_InDrawingRecord();
// 1 while an object-list file is being read.
int ob_InListRead();
