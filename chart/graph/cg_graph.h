// cg_graph.h - the chart graph: the engine's model of one data chart, as
// plain records.
//
// A graph holds the series read from the chart's datasheet (entry 0 is the
// category column), the chart's bounds and plot area, and either an axis
// layout (every kind but pie) or a pie layout.  The records here carry no
// behaviour beyond their defaults; the layout steps work on them.
// Coordinates are page units with y growing downward.
#pragma once

#include <cstdint>

#include "chart/graph/cg_axis.h"
#include "kit/glx_string.h"

struct ChartNumFormat;
struct Vrect;
struct Scene;
struct Presentation;
struct SeriesStats;
struct DataLabel;
struct LegendLayout;
struct PieLayout;
struct AttrSet;
struct DrawObject;
struct SceneChart;
struct TextRecord;

// Chart kinds of a scene chart that hold a graph.
enum {
    ZCH_KIND_COLUMN = 1,
    ZCH_KIND_BAR = 2,
    ZCH_KIND_SCATTER = 3,
    ZCH_KIND_LINE = 4,
    ZCH_KIND_AREA = 5,
    ZCH_KIND_PIE = 6,
    ZCH_KIND_SPIDER = 7,
    ZCH_KIND_HILO = 8,
};

// Series families (the high byte of a series code).
enum {
    ZCH_FAMILY_SCATTER = 0x00,
    ZCH_FAMILY_BARS = 0x01,
    ZCH_FAMILY_LINES = 0x02,
    ZCH_FAMILY_AREAS = 0x03,
    ZCH_FAMILY_HILO = 0x04,
    ZCH_FAMILY_PIE = 0x05,
};

inline int zchCodeFamily(uint16_t code) { return code >> 8; }
inline int zchCodeVariant(uint16_t code) { return code & 0xFF; }

// The cells of one datasheet column, rows 2 to the highest used row.
struct SeriesValues {
    uint32_t kind = 3;          // 1 texts, 3 numbers
    int32_t* missing = nullptr; // per value: 1 empty or unusable, 0 present
    void* data = nullptr;       // doubles (numbers) or strings (texts)
    int32_t count = 0;
};

struct ChartSeries {
    uint16_t code = 0;          // family << 8 | variant
    GlxChar* name = nullptr;
    int16_t depthSlot = 0;
    AttrSet* attrs = nullptr;
    SeriesValues* values = nullptr;
    uint32_t statsDirty = 1;
    SeriesStats* stats = nullptr;
    uint32_t hidden = 0;
    uint32_t axisIndex = 0;     // 0 x, 1 Y1, 2 Y2
    ChartAxis* axis = nullptr;
    double* points = nullptr;
    int16_t pointCount = 0;
    ChartSlot* itemSlots = nullptr;
    int16_t itemCount = 0;
    int16_t oldItemCount = 0;
    uint32_t lineShape = 0;     // 0 straight, 1 step, 2 curve
    uint32_t curve = 0;         // statistics curve of the series dialog
    uint32_t markers = 0;
    uint16_t marker = 0;
    int16_t markerSize = 20;
    uint32_t labelsOn = 1;
    uint32_t labelOption = 0;
    int16_t labelAngle = 0;     // 0, 45 or 90
    uint32_t labelPlace = 0;    // 0 above, 2 centred
    ChartNumFormat* labelFormat = nullptr;
    uint32_t inTable = 1;
    DataLabel* labels = nullptr;
    int16_t labelCount = 0;
    int16_t* extraShorts = nullptr;
    float* extraFloats = nullptr;
    int16_t extraCount = 0;
    ZCH_FILE_RECORD(ChartSeries)
};
ZCH_FILE_RECORD_CHECK(ChartSeries);

struct ChartGraph {
    DrawObject* group = nullptr;   // the chart object, null until laid out
    SceneChart* chart = nullptr;
    ChartTextItem* titleLabel = nullptr;
    ChartTextItem* subtitleLabel = nullptr;
    ChartTextItem* footnoteLabel = nullptr;
    uint32_t legendOn = 1;
    LegendLayout* legend = nullptr;
    uint32_t legendPosition = 2; // 1 below inside, 2 below, 3 top right
                                 // inside, 4 right of the chart
    ChartSlot frameSlot;
    ChartSlot plotSlot;
    int32_t plotFrame = 4;      // 0 none, 1 both axes, 2 x, 3 values, 4 full
    uint32_t reservedWord = 0;
    int16_t depth = 20;         // 3-D depth in points: 10, 20 or 30
    int16_t angle = 45;         // 3-D angle in degrees: 30, 45 or 60
    int16_t depthSlots = 0;
    TextRecord* titleText = nullptr;
    double titleRatio = 0.16;
    TextRecord* subtitleText = nullptr;
    double subtitleRatio = 0.08;
    TextRecord* footnoteText = nullptr;
    double footnoteRatio = 0.04;
    ChartRect bounds;
    ChartRect plotRect;
    ChartSeries* series = nullptr;
    int16_t seriesCount = 0;
    int16_t pointCount = 0;
    uint32_t style3d = 0;       // 0 flat, 1 3-D, 2 shadow
    uint32_t plotMissing = 1;
    uint32_t offscale = 0;      // 0 clip, 2 broken
    uint32_t skipNextPlace = 0;
    AxisLayout* axes = nullptr;
    PieLayout* pies = nullptr;
    // Not saved: whether this graph's background stands alone on the
    // drawing (placed before the graph was laid out), and the drawing the
    // graph's objects are made in when it is not the working scene's
    // (off-screen pictures, tests).
    uint32_t loneBackground = 0;
    Vrect* target = nullptr;
    // Not saved: 1 from the moment the graph is read from a file until its
    // scene's charts are first rebuilt.  A graph saved as its background
    // alone (its sheet edited but not applied, or never drawn) is read back
    // so, whatever its sheet now holds: Apply draws it, as before the save.
    uint32_t justRead = 0;
    ZCH_FILE_RECORD(ChartGraph)
};
ZCH_FILE_RECORD_CHECK(ChartGraph);

// The code of the first series of a chart of the given kind (0x101 for a
// kind without its own).
uint16_t zchSeriesCodeForKind(int kind);

// Fills a new series entry with its defaults for the code; isData is 0 for
// the category entry, which shows no labels.
void zchSeriesInit(ChartSeries* series, uint16_t code, int isData);

// The plot area of a graph from its bounds, its labels and its legend.
ChartRect zchPlotRect(const ChartGraph* graph);

// ============================================================ life of a graph
//
// These are the engine's public entry points; the chart dialogs reach the
// relayout through zchGraphRebuild.  A graph's drawing objects are grouped
// in its chart object (`group`), which the scene's drawing holds once the
// graph is placed; while it is not placed the graph owns it.  When the
// drawing destroys the chart object, the graph forgets every object it made
// (it observes the chart object); freeing the graph takes its chart object
// out of the drawing holding it and destroys it.

struct Datasheet;
struct Ll2List;

// A new graph of a chart, placed in the current scene (600 x 450 centred on
// the page, or over the chart placeholder of the scene master that the new
// chart takes).  Null when memory runs out.
ChartGraph* zchGraphNew(SceneChart* chart);
// Completes a new graph from the chart's datasheet: series, layout, drawing
// objects, placement on the current scene.  On failure the graph is freed
// (and the chart's body cleared) and the status returned.
int zchGraphSetup(ChartGraph* graph, SceneChart* chart);
// The datasheet's Apply: set-up of a graph not yet laid out, else rebuild
// in mode 0.  A chart without a graph is left alone.
int zchGraphApplySheet(SceneChart* chart);
// Lays the graph out again and remakes its objects: mode 0 reads the series
// from the sheet first, mode 1 only remakes the objects, mode 2 recomputes
// scales and layout keeping the series and legend entries.  Returns the
// first failure of any step (the objects of the steps that were reached
// are shown).  The chart dialogs call it after changing fields.
int zchGraphRebuild(ChartGraph* graph, SceneChart* chart, int mode);
// Remakes the drawing objects from the present layout.
int zchGraphRelayout(ChartGraph* graph);
// After reading: marks the statistics dirty, remakes the title texts and
// reads labels and values again into the existing series; on failure the
// graph is destroyed.
void zchGraphUpdateFromSheet(SceneChart* chart);
// Frees the graph and clears the chart's body.
// Changes a data chart's kind (1 to 8) to another data kind: a new graph of
// that kind, laid out from the chart's datasheet at the same place, takes
// the old one's place on the scene; one undo step of the presentation's
// journal gives the old graph back (redo the new one).  0, or the failing
// status with the chart as it was.
int zchChartChangeKind(Presentation* p, Scene* scene, SceneChart* chart, int kind);
void zchGraphDestroy(ChartGraph* graph, SceneChart* chart);
// Undo of a change of a chart's look (a chart dialog's apply) or of its
// data (the datasheet's Apply): the state saved before the change (a copy
// of the laid-out graph, and the sheet's cells as they were when given;
// the state takes them) becomes, once the change is made, one closed undo
// step of the presentation's journal whose undo and redo swap the graph
// (and the cells) shown.  Save gives null for a chart not laid out (the
// cells are then freed); Record frees the state when it cannot record it.
struct ChartState;
struct CellStore;
ChartState* zchChartStateSave(SceneChart* chart, CellStore* cells);
int zchChartStateRecord(Presentation* p, Scene* scene, ChartState* state);
void zchChartStateFree(ChartState* state);
// Frees a graph whose chart is going (the model's graph_free).
void zchGraphFree(ChartGraph* graph);

int zchGraphPlaceOnSlide(SceneChart* chart, Scene* scene);
// The views of the drawing that holds the chart (its chart object or its
// lone background) draw its area again at once; a chart not placed is
// left alone.  A rebuild and the datasheet's Apply do it themselves; the
// program calls it after placing a new chart.
void zchGraphRepaint(SceneChart* chart);
void zchGraphRemoveFromSlide(SceneChart* chart, Scene* scene);
// Destroys the graph's chart object (taking it out of its drawing) and
// forgets every object the graph made.
int zchGraphDropObject(ChartGraph* graph, DrawObject* object);
// Drops the chart object (or a lone background) and forgets every object;
// the generation steps call it before they make new objects.
void zchGraphDropAll(ChartGraph* graph);
// The chart object's observer (data: the graph).
void zchGraphNotify(DrawObject* object, void* graph, uint32_t flags, const void* args);

// Sizes the series table to the sheet and reads it; the graph keeps the
// entries it had (codes, colours, options) and initialises new ones.
int zchSeriesFromSheet(ChartGraph* graph, Datasheet* sheet, uint16_t code);
int zchSeriesReadSheet(ChartGraph* graph, Datasheet* sheet, int first, int end);
void zchSeriesFree(ChartSeries* series);

// The axis part of a chart.
int zchAxisChartSetup(ChartGraph* graph);
int zchAxisChartRelayout(ChartGraph* graph, int mode);
int zchAxisChartGenerate(ChartGraph* graph);
int zchAxesNew(ChartGraph* graph, int vertical);
void zchAxesFree(ChartGraph* graph);
int zchAxisExtremes(ChartGraph* graph, int axisIndex);
int zchBindSeriesAxes(ChartGraph* graph);
int zchTickLabels(ChartGraph* graph);
int zchAxesGenerate(ChartGraph* graph, Ll2List* list);
int zchSeriesGenerateAll(ChartGraph* graph, Ll2List* list);
// Scales every axis from the extremes and the categories.
int zchAxesScale(ChartGraph* graph);

// Where the open chart dialogs learn that the selected chart changed
// (graph null: none is selected); the dialogs register it.
void zchSetDialogRefresh(void (*refresh)(SceneChart* chart, ChartGraph* graph));

// Registers the graph's slots of the presentation model's chart hooks
// (graph_new, graph_free, charts_rebuild) and the drawing's records'
// leaving out of the pictures a scene's charts write; the other slots keep
// what they hold.
void zchRegisterHooks();
void zchChartsRebuild(Scene* scene);
