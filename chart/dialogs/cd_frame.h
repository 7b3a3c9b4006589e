// cd_frame.h - the frame every chart dialog shares: the dialog record, its
// binding to one chart's graph, the services of the chart engine that an
// apply needs, number reading, and the item helpers.
//
// A chart dialog is a confirm dialog loaded once from its resource file and
// kept to the end of the process.  Opening it binds it to one chart and its
// graph together with the engine services the opener gives (CdEngine); every
// apply writes into that bound graph and no other, and a graph that goes
// away is dropped by every dialog bound to it (cd_GraphGone), after which an
// apply does nothing.  An apply first reads and checks every value the
// dialog holds and only then writes: a refused value shows the notice
// "LAYOUT1000", keeps the dialog open and changes nothing.
//
// The kit has no radio groups or colour choosers of their own: an exclusive
// group is a palette whose cells carry the radio tags, an option menu a
// choice whose entries stand for the tags of the dialog's table, and a
// colour chooser a button whose background colour is the colour it holds
// (no colour set: it holds none).
#pragma once

#include <cstdint>
#include <string>

#include "chart/graph/cg_layouts.h"
#include "kit/glx_string.h"

struct GlxConfirm;
struct GlxDialog;
struct GlxDialogItem;
struct SceneChart;
struct ColorValue;
struct DrawObject;

// What the dialogs need of the chart engine; given by whoever opens a
// dialog, kept with the binding.  Every slot is optional.
struct CdEngine {
    // Lays the graph out again after an apply changed it: mode 1 the look
    // only, 2 the structure.  0 or a negative status.  Empty: the change
    // stays in the graph until its next layout.
    int (*rebuild)(SceneChart* chart, ChartGraph* graph, int mode);
    // Makes or updates the legend's entries for the graph's visible series
    // (legend dialog, when it switches the legend on).  Empty: the legend
    // layout is left to the next layout.
    int (*legend_entries)(ChartGraph* graph, int setHorizontal, int frameOn);
    // Links slice `slice` of the first pie to the next pie that is not
    // hidden; 1 when the link changed, 0 when not.  Empty: the link fields
    // are set in the layout (linkOn, link->slice).
    int (*pie_link_set)(ChartGraph* graph, int slice);
    // Frees an axis record with everything it owns (the series dialog,
    // when the last series leaves the second value axis).  Empty: the axis
    // stays in the layout, unused while y2On is off.
    void (*axis_free)(ChartAxis* axis);
    // Shows a notice of the notice file by tag.  Empty: a kit notice with
    // the text of "notices.vr".
    void (*notice)(const char* tag);
    // An apply is about to write into the graph: what the engine keeps of
    // the chart as it stands, or null.  The apply's end hands it back with
    // changed 1 when the apply asked for a rebuild (the change becomes one
    // undo step) or 0 (it is dropped).  Empty: applies are not undone.
    void* (*apply_begin)(SceneChart* chart, ChartGraph* graph);
    void (*apply_end)(SceneChart* chart, ChartGraph* graph, void* kept, int changed);
    // Shows a notice by tag followed by a text (the limits of a refused
    // number).  Empty: `notice` with the tag alone, or the fallback with
    // the text added.
    void (*notice_with)(const char* tag, const char* after);
    // The chart that is current now and its graph (null when it has none):
    // 1, or 0 when nothing tells (the dialog keeps the chart it was filled
    // from).  Empty: the same as 0.
    int (*current)(SceneChart** chart, ChartGraph** graph);
};

struct CdBinding {
    SceneChart* chart = nullptr;
    ChartGraph* graph = nullptr;
    CdEngine engine = {};
};

// The dialogs, in the order of the dialog table (cd_frame.cpp, ORDER CD).
enum CdKind {
    CD_PLOT_FRAME,
    CD_AXIS_TICKS,
    CD_AXIS_LABELS,
    CD_AXIS_SCALE,
    CD_SERIES,
    CD_DATA_LABELS,
    CD_OPTIONS,
    CD_PIE_SLICES,
    CD_PIE_LINK,
    CD_PIE_STYLE,
    CD_GALLERY,
    CD_LEGEND,
    CD_KIND_COUNT
};

struct ChartDialog;

// One dialog's operations (a row of the dialog table).
struct CdClass {
    const char* file;           // resource file
    const char* confirm;        // confirm tag
    // After loading: item callbacks and working state.  0 or -1.
    int (*made)(ChartDialog* d);
    // Shows the bound graph's settings.
    void (*fill)(ChartDialog* d);
    // Reads, checks and writes; 0 keeps the dialog open.
    int (*apply)(ChartDialog* d);
    // Frees the working state (process end).
    void (*done)(ChartDialog* d);
    // The items enabled and disabled when the dialog follows the chart
    // selection; null-ended.  Null: the dialog does not follow it.
    const char* const* follow;
    // Opening fills before the window opens (0) or after (1).
    int fill_after_open;
    // Only pie charts (1) or only axis charts (2), or any chart (0).
    int needs;
    // The apply writes the chart that is current when the user applies (1)
    // or the chart the dialog was filled from (0).
    int applies_current;
};

struct ChartDialog {
    const CdClass* cls;
    CdKind kind;
    GlxConfirm* confirm;        // null when the resource file had none
    CdBinding bound;
    int filling;                // 1 while the dialog fills itself
    void* state;                // the dialog's working entries (its own)
    int rebuilds;               // rebuilds asked for (tests and traces)
};

// ---- the dialogs ------------------------------------------------------------------
// The dialog of a kind, made on first use (its resource file loaded);
// null when it cannot be made.
ChartDialog* cd_Get(CdKind kind);
// The dialog of a kind if it was made, else null.
ChartDialog* cd_Find(CdKind kind);
// The command handler: makes the dialog when needed, binds it to the chart
// and its graph with the engine services, fills and opens it.  Nothing for
// a null graph, or a graph of the other family for the pie and axis
// dialogs (1 then, else 0).
int cd_Open(CdKind kind, SceneChart* chart, ChartGraph* graph, const CdEngine* engine);
// The chart selection changed: every open dialog that follows it is bound
// to the graph and filled (enabled), or, with a null graph, disabled.
void cd_Follow(SceneChart* chart, ChartGraph* graph, const CdEngine* engine);
// A graph is about to be freed: every dialog bound to it lets it go.
void cd_GraphGone(ChartGraph* graph);
// A chart shows another graph in place of one (undo and redo of an
// apply): every dialog bound to the old graph is bound to the new one and,
// when open, filled from it.
void cd_GraphSwapped(ChartGraph* old_graph, ChartGraph* new_graph);
// Presses OK (button 0x1) or Apply (0x4) of a dialog; the apply's result.
int cd_Press(ChartDialog* d, unsigned button);
// The dialog's item by tag, or null.
GlxDialogItem* cd_Item(const ChartDialog* d, const char* tag);

// ---- number reading ----------------------------------------------------------------
// Statuses of the number readers.
enum { CD_READ_OK = 0, CD_READ_BAD_TEXT = 1, CD_READ_OUT_OF_RANGE = 2 };
// A whole number of digits only (no sign); an empty text reads as 0.
int cd_ParseInteger(const char* text, long* out);
// A number of digits with one optional leading minus and one optional
// decimal point; an empty text reads as 0.  The fraction is kept.
int cd_ParseNumber(const char* text, double* out);
// The readers of a text item: the value with *refused 0, or 0 with
// *refused 1 after the notice "LAYOUT1000" (bounds included).
long cd_ReadInteger(ChartDialog* d, const char* tag, long lower, long upper, int* refused);
double cd_ReadNumber(ChartDialog* d, const char* tag, double lower, double upper, int* refused);
// Shows a notice through the binding's engine or the fallback; with
// `after`, that text follows the notice's own.
void cd_Notice(ChartDialog* d, const char* tag, const char* after = nullptr);

// ---- items -----------------------------------------------------------------------------
void cd_SetText(ChartDialog* d, const char* tag, const char* text);
void cd_SetInteger(ChartDialog* d, const char* tag, long value);
void cd_SetNumber(ChartDialog* d, const char* tag, double value);
// The item's text as UTF-8 (cut to max characters when max > 0).
std::string cd_GetText(const ChartDialog* d, const char* tag, int max = 0);
void cd_SetToggle(ChartDialog* d, const char* tag, int on);
int cd_GetToggle(const ChartDialog* d, const char* tag);
// Exclusive groups: select the radio of a tag; the selected radio's tag
// (null when none).
void cd_GroupSelect(ChartDialog* d, const char* group, const char* radio);
const char* cd_GroupSelected(const ChartDialog* d, const char* group);
void cd_GroupEnable(ChartDialog* d, const char* group, const char* radio, bool on);
// Option menus: entries stand for the null-ended tags; show a tag; the
// shown entry's tag (null when none).
void cd_MenuShow(ChartDialog* d, const char* menu, const char* const* entries, const char* entry);
const char* cd_MenuShown(const ChartDialog* d, const char* menu, const char* const* entries);
// Colour choosers: show a colour (null: none); whether one is held.
void cd_ChooserSet(ChartDialog* d, const char* tag, const ColorValue* colour);
int cd_ChooserGet(const ChartDialog* d, const char* tag, ColorValue* colour);
void cd_Enable(ChartDialog* d, const char* const* tags, bool on);
void cd_EnableOne(ChartDialog* d, const char* tag, bool on);
// Lists: empties a list; 1 when it held rows.
int cd_ClearList(ChartDialog* d, const char* tag);

// ---- drawing objects -------------------------------------------------------------------
// The fill (5) or line (14) colour of an object; 0, or -1 without one.
int cd_ObjectColour(DrawObject* o, int id, ColorValue* out);
int cd_SetObjectColour(DrawObject* o, int id, const ColorValue* colour);
// A new attribute set copied from the plot area object's, with the colour
// set; null when there is no plot object or no memory.
AttrSet* cd_AttrsFromPlot(ChartGraph* graph, int id, const ColorValue* colour);
int cd_ColourEqual(const ColorValue* a, const ColorValue* b);

// The rebuild through the binding's engine (counted in d->rebuilds).
void cd_Rebuild(ChartDialog* d, int mode);
