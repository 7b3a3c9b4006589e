// dr_hooks.h - services the drawing model borrows: pictures from the raster
// library (a layer above it, which fills its slots at its start-up) and the
// presentation's texts and chart records (filled by the drawing start-up,
// dr_Init).  One table of named slots; dr_SetHostOps copies it.
//
// Every slot is optional; the fallback of an empty slot is written beside
// it.  A file record that needs an empty slot fails with QXDR_ERR_NO_HOOK,
// so no file is written that could not be read back.
#pragma once
#include <cstdint>

struct QxdrStream;
struct pmap;
struct TextRecord;
struct SceneChart;
struct TextView;
struct GlxInputEvent;

#include "core/status.h"

// The status of a record whose coder slot is empty.
enum { DR_ERR_NO_CODER = QXDR_ERR_NO_HOOK };

struct DrawingHostOps {
    // ---- pictures (raster images) ----
    pmap* (*pmap_duplicate)(const pmap* p);                 // empty: copies have no picture
    void  (*pmap_destroy)(pmap* p);                         // empty: picture leaked
    int   (*pmap_equal)(const pmap* a, const pmap* b);      // empty: equal only when identical
    // width, height, depth and resolution (dots per inch, 0 unknown).
    int   (*pmap_info)(const pmap* p, int* w, int* h, int* depth, float* dpi); // empty: -1
    int   (*qxdr_pmap)(QxdrStream* s, pmap** p, int raster_type);            // empty: no coder
    // ---- texts ----
    TextRecord* (*text_copy)(const TextRecord* t);          // empty: copies have no text
    void  (*text_free)(TextRecord* t);                      // empty: text leaked
    int   (*qxdr_text_ref)(QxdrStream* s, TextRecord** t);  // empty: no coder
    // ---- scene chart records ----
    void  (*chart_destroy)(SceneChart* chart);              // pres_ChartDestroy; empty: kept
    void  (*chart_unlink_object)(SceneChart* chart);        // clear the chart's object pointer
    int   (*chart_kind)(const SceneChart* chart);           // empty: -1 (unknown)
    int   (*qxdr_chart)(QxdrStream* s, SceneChart** chart); // empty: no coder
    // The presentation model's reaction to a chart object's notification
    // (0x200 selection with its argument, 0x800 removal from the drawing
    // when not locked, 0x400 edit request).  Empty: nothing.
    void  (*chart_notify)(SceneChart* chart, uint32_t flags, int32_t arg, int locked);
    // The chart's after-load step (flag word, table observers, graph
    // rebuild and, in paste mode 1, adding it to the current scene).
    // Empty: nothing, 0.
    int   (*chart_after_load)(SceneChart* chart, struct DrawObject* object, int mode);
    // The input hook of the text views of table cells and titles (text
    // objects whose placeholder word is 2): the table's keys that move
    // the editing to another cell, the view's own input for the rest.
    // Empty: those views keep the text view's own input.
    int   (*cell_input)(TextView* view, const GlxInputEvent* event);
    // ---- shell ----
    // Non-zero while a web transfer runs and the user has pressed Stop:
    // object records stop reading (QXDR_ERR_STOPPED).  Empty: never stopped.
    int   (*transfer_stopped)();
};
static_assert(sizeof(DrawingHostOps) == 16 * sizeof(void*), "DrawingHostOps slots");

void dr_SetHostOps(const DrawingHostOps* ops);   // null: all empty
const DrawingHostOps* dr_HostOps();
