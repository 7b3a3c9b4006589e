// cg_records.h - the chart records of presentation files: a data chart's
// graph with its series, axis or pie layout, legend, labels and number
// formats, read, written and freed through the serialiser (core/qxdr.h).
//
// Every coder takes the stream and the record (body coders) or the pointer
// that holds it (reference coders) and returns 0 or a qxdr status; the
// stream's direction says whether it decodes, frees or encodes.  The
// records carry no version word and no type code of their own; the layout
// is described field by field in docs/presentation-file.md.
//
// Decoding treats the file as untrusted.  Every array and every record that
// one holder owns (slot attributes, label formats, legend, layouts, grid
// slot, goal band) must be new where it stands: a back-reference to one
// would hand it to two owners and is refused with QXDR_ERR_RECORD_ID or
// QXDR_ERR_ARRAY.  A non-empty array must hold exactly as many elements as
// its record's count field (QXDR_ERR_BOUND above, QXDR_ERR_ARRAY below).
// Only a series' axis may refer back, and only to an axis of the same
// graph.  After a graph has been read, a layout whose second value axis is
// on has one (the first axis that a series brought along, or a fresh one).
#pragma once

#include "chart/graph/cg_layouts.h"

struct QxdrStream;

// The legend, axis layout and graph switches that have no field of their
// own travel in spare places of the records: the axis layout's band record
// (kept in its noteRecord) carries goalOn, missingAsNA and labelsOn, an
// axis's spareWord its gridStyle.  A spare word of ours is marked thus.
constexpr uint32_t ZCH_SPARE_MARK = 0x4B560000u;

// Body coders (the record is in place).
int zchQxdrSlot(QxdrStream* s, ChartSlot* slot);
int zchQxdrSlotWithObject(QxdrStream* s, ChartSlot* slot);
int zchQxdrTextItem(QxdrStream* s, ChartTextItem* item);
int zchQxdrNumFormat(QxdrStream* s, ChartNumFormat* format);
int zchQxdrLegend(QxdrStream* s, LegendLayout* legend);
int zchQxdrSeries(QxdrStream* s, ChartSeries* series);
int zchQxdrAxis(QxdrStream* s, ChartAxis* axis);
int zchQxdrBand(QxdrStream* s, ChartBand* band);
int zchQxdrGoalBand(QxdrStream* s, GoalBand* goal);
int zchQxdrAxisLayout(QxdrStream* s, AxisLayout* layout);
int zchQxdrSliceGeometry(QxdrStream* s, PieSlice* slice);
int zchQxdrSlice(QxdrStream* s, PieSlice* slice);
int zchQxdrPie(QxdrStream* s, ChartPie* pie);
int zchQxdrPieLink(QxdrStream* s, PieLink* link);
int zchQxdrPieLayout(QxdrStream* s, PieLayout* layout);
int zchQxdrGraph(QxdrStream* s, ChartGraph* graph);

// Reference coders: shared references over the body coders, decoding into
// a zeroed record of the type.
int zchQxdrNumFormatRef(QxdrStream* s, ChartNumFormat** format);
int zchQxdrSlotRef(QxdrStream* s, ChartSlot** slot);
int zchQxdrTextItemRef(QxdrStream* s, ChartTextItem** item);
int zchQxdrLegendRef(QxdrStream* s, LegendLayout** legend);
int zchQxdrSeriesRef(QxdrStream* s, ChartSeries** series);
int zchQxdrGoalBandRef(QxdrStream* s, GoalBand** goal);
int zchQxdrBandRef(QxdrStream* s, ChartBand** band);
int zchQxdrAxisRef(QxdrStream* s, ChartAxis** axis);
int zchQxdrAxisLayoutRef(QxdrStream* s, AxisLayout** layout);
int zchQxdrPieRef(QxdrStream* s, ChartPie** pie);
int zchQxdrPieLinkRef(QxdrStream* s, PieLink** link);
int zchQxdrPieLayoutRef(QxdrStream* s, PieLayout** layout);
// The entry point of the presentation's chart record: the chart's graph.
int zchQxdrGraphRef(QxdrStream* s, ChartGraph** graph);
