// cg_draw.h - the chart's drawing primitives: the value-to-page transform,
// clipping of lines to the plot, shaded colours, the default paint of a
// series, and the builders that turn chart geometry into path objects of the
// drawing the graph is drawn in.
//
// Every builder works in page units (y growing downward) after mapping its
// value-unit geometry with the transform flags.  Each object it makes is a
// path object in the graph's drawing (zchGraphDrawing), carries the item's
// ChartSlot as its `owner`, and is returned to the caller, which keeps it in
// the slot.  A builder returns null when a path or the object cannot be
// made; it never raises.
#pragma once

#include <cstdint>

#include "chart/graph/cg_graph.h"

struct PathRecord;
struct ColorValue;
struct ObjectManager;

// Transform flags, applied in this order: log, scale, swap, translate.
enum {
    ZCH_TF_SWAP = 0x01,       // swap x with y (horizontal charts)
    ZCH_TF_SCALE = 0x02,      // times the axes' scales
    ZCH_TF_TRANSLATE = 0x04,  // from the value origin to the page
    ZCH_TF_Y2 = 0x08,         // Y2's scale instead of Y1's
    ZCH_TF_LOG = 0x10,        // log10 of y (and h) when not 0
};

// Colour kinds of chart items other than series.  Series pieces are painted
// by their series number (1 up); these kinds are negative so that they never
// meet a series number (series 3, 9 and 10 of a wide sheet are series like
// the others).  zchPaletteIndex takes them by their magnitude.
enum {
    ZCH_PAINT_BACKGROUND = -3,
    ZCH_PAINT_NONE = -9,       // neither fill nor outline (legend frame)
    ZCH_PAINT_PLOT = -10,
    ZCH_PAINT_GOAL = -31,
};

// A trace line of the engine ("ERROR::..." lines); written to the debug
// output when the environment variable KV_CHART_TRACE is set.  The last
// line is kept for tests.
void zchTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* zchLastTrace();

// The drawing a graph's objects are made in: its `target` when set, else the
// current scene's drawing of the current presentation; null when there is
// none.
Vrect* zchGraphDrawing(const ChartGraph* graph);

// ---- mapping and geometry (no objects) -----------------------------------
void zchMapPoint(const ChartGraph* graph, const double in[2], double out[2], int flags);
// The observer of a chart item's object: an attribute change (the user's
// paint) is copied into the item's slot, which the next layout applies to
// the item's new object (zchApplySavedAttrs).
void zchItemNotify(DrawObject* subject, void* slot, uint32_t flags, const void* args);
void zchApplySavedAttrs(DrawObject* object, ChartSlot* slot);
void zchMapRect(const ChartGraph* graph, const double in[4], double out[4], int flags);
double zchMapLength(const ChartGraph* graph, double length, int alongX, int flags);
void zchLineRectCross(const double p1[2], const double p2[2], const double rect[4],
                      double* yLeft, double* yRight, double* xTop, double* xBottom);
// 0 outside, 1 both ends inside, 2 p1 inside, 3 p2 inside, 4 both outside
// and crossing.
int zchClipSegment(const double rect[4], const double p1[2], const double p2[2],
                   double q1[2], double q2[2]);
// Clips n points (2 numbers each) into out (room for 2n points); the closing
// segment from the last point back to the first is walked only when closed,
// so an open line stays open.  starts (optional, room for 2n) gets 1 at each
// point that begins a new visible piece of the line.  Returns the number of
// points written.
int zchClipPolyline(const double rect[4], const double* points, int n, int closed,
                    double* out, uint8_t* starts = nullptr);
void zchRectIntersect(const double a[4], const double b[4], double out[4]);
// Each of red, green and blue times factor, truncated.
void zchShadeColour(const ColorValue* colour, double factor, ColorValue* out);
// The RGB colour of palette entry index of the current presentation's palette
// (the built-in palette when there is none).
void zchPaletteColour(int index, ColorValue* out);
// The palette entry of a colour kind: |kind| + 23, kept inside the
// palette's further colours for kinds past its end.
int zchPaletteIndex(int kind);

// ---- attributes and objects ----------------------------------------------
AttrSet* zchFrameAttrsCopy(ChartGraph* graph);
void zchSeriesDefaultAttrs(ChartGraph* graph, ChartSeries* series, int number);
// Takes the slot's object out of its drawing and destroys it (unless a
// group holds it), and clears the slot's object word.
void zchRemoveSlotObject(ChartGraph* graph, ChartSlot* slot);
// Frees the attribute sets a slot holds and clears it.
void zchSlotClear(ChartSlot* slot);

// ---- builders -------------------------------------------------------------
// The rectangle of one chart item, painted by colour kind (ZCH_PAINT_* or a
// series number); with a transform and a manual Y1 scale, a rectangle that
// crosses the plot's far edge is clipped and drawn broken.
DrawObject* zchRectObject(ChartGraph* graph, ChartSlot* slot, const double rect[4],
                          int colourKind, int flags);
DrawObject* zchDrawGridLines(ChartGraph* graph, ChartSlot* slot, int style,
                             const double origin[2], double length, double step, int count,
                             int alongY, int dx, int dy, int flags);
PathRecord* zchTickPath(const double origin[2], double length, double majorStep,
                        double minorStep, int majorPos, int minorPos, int linear, int across);
DrawObject* zchDrawAxisLine(ChartGraph* graph, ChartSlot* slot, const double origin[2],
                            double length, double majorStep, double minorStep, int majorPos,
                            int minorPos, int linear, int across, int flags);
DrawObject* zchDrawAxisLine3D(ChartGraph* graph, ChartSlot* slot, const double origin[2],
                              double length, double majorStep, double minorStep, int majorPos,
                              int minorPos, int linear, int across, int dx, int dy, int flags);
DrawObject* zchDrawPolyline(ChartGraph* graph, ChartSlot* slot, const double* points, int n,
                            int number, int closed, int dx, int dy, int depthSlot, int flags);
DrawObject* zchDrawArea3D(ChartGraph* graph, ChartSlot* slot, const double* points, int n,
                          int number, int dx, int dy, int depthSlot, int flags);
DrawObject* zchDrawBarShadow(ChartGraph* graph, ChartSlot* slot, const double rect[4],
                             int colourKind, int dx, int dy, int flags);
DrawObject* zchDrawBar3D(ChartGraph* graph, ChartSlot* slot, const double rect[4],
                         int colourKind, int dx, int dy, int depthSlot, int flags);
DrawObject* zchDrawPieSlice(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                            const double centre[2], double start, double end, double radius,
                            double tilt);
DrawObject* zchDrawPieSliceShadow(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                                  const double centre[2], double start, double end,
                                  double radius, double tilt, int distance);
DrawObject* zchDrawPieSlice3D(ChartGraph* graph, ChartSlot* slot, int colourNumber,
                              const double centre[2], double start, double end, double radius,
                              double tilt, int depth);
DrawObject* zchDrawHiLo(ChartGraph* graph, ChartSlot* slot, const double entry[6],
                        int colourNumber, int flags);
// 10 x quadrant(start) + quadrant(end).
int zchPieQuadrantCode(double start, double end);
// Paints the side and rim faces hung on a 3-D piece (the draw_shadow
// operation of faced pieces); a piece without faces gets the standard shadow.
int zchPaintFaces(DrawObject* object);

// Groups a list of member objects: mode 300 the chart object of the whole
// graph (observed by zchGraphNotify), mode 301 a plain group of one part.
// The list is taken over by the object; on failure the members are left to
// the caller and null returned.
DrawObject* zchGraphGroup(ChartGraph* graph, struct Ll2List* list, int mode);
