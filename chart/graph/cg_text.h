// cg_text.h - the chart's texts and markers: text objects placed by an
// anchor point with an alignment and a turn, axis titles, data labels (also
// tick labels and legend names), texts spanning a value range, numbers, and
// series markers drawn as single glyphs of the dingbat font.
//
// The anchor of every builder but zchNewTextObject is in value units and is
// mapped with the transform flags of cg_draw.h.  Each object is a text object
// in the graph's drawing with the item's slot as its owner, no fill and no
// line.  Builders return null when a text, frame or object cannot be made.
#pragma once

#include "chart/graph/cg_graph.h"

struct TextRecord;

// Data-label placements: offsets added to the mapped anchor.
void zchPlacementOffset(int placement, double* dx, double* dy);

// The frame's corner for an anchor, width and height and the alignments;
// the justification word of the text in *justify.
void zchAlignFrame(double x, double y, double w, double h, int horizontal, int vertical,
                   double* x0, double* y0, int* justify);

// A text object at page point (x, y); h 0 takes 1.1 times the font size of
// fontText's first character.  drawing null: null.
DrawObject* zchNewTextObject(ChartSlot* slot, const GlxChar* text, double x, double y, double w,
                             double h, TextRecord* fontText, int horizontal, int vertical,
                             double cosA, double sinA, Vrect* drawing);
DrawObject* zchDrawAxisTitle(ChartGraph* graph, ChartSlot* slot, const GlxChar* text,
                             const double anchor[2], double sinA, double cosA, int horizontal,
                             int vertical, int flags);
DrawObject* zchDrawDataLabel(ChartGraph* graph, ChartSlot* slot, const GlxChar* text,
                             int placement, const double anchor[2], double sinA, double cosA,
                             int horizontal, int vertical, int flags);
// A legend name at a page point: placed as a data label (placement 3,
// left-aligned, centred on the point) but never moved behind a 3-D
// chart's depth, so it stays beside its swatch.
DrawObject* zchDrawLegendName(ChartGraph* graph, ChartSlot* slot, const GlxChar* text,
                              const double anchor[2]);
DrawObject* zchDrawTextAt(ChartGraph* graph, int flags, ChartSlot* slot, const GlxChar* text,
                          const double anchor[2], double span, double h, TextRecord* fontText,
                          int horizontal, int vertical, double cosA, double sinA);
// A number written in a chart number format (general with two decimals
// for a null format), made a text object as zchNewTextObject does, or at a
// mapped anchor with the width of a value span as zchDrawTextAt does.
DrawObject* zchNewNumberText(double value, const ChartNumFormat* format, ChartSlot* slot, double x, double y,
                             double w, double h, TextRecord* fontText, int horizontal, int vertical, double cosA,
                             double sinA, Vrect* drawing);
DrawObject* zchDrawNumberAt(ChartGraph* graph, int flags, double value, const ChartNumFormat* format,
                            ChartSlot* slot, const double anchor[2], double span, double h, TextRecord* fontText,
                            int horizontal, int vertical, double cosA, double sinA);
DrawObject* zchDrawMarker(ChartGraph* graph, ChartSlot* slot, uint16_t character, int size,
                          const double anchor[2], int flags);

// The face markers are drawn in: the dingbat font by its name, its free
// metric twin, or the default face.
struct FontFace* zchMarkerFace();
