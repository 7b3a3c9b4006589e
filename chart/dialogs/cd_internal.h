// cd_internal.h - the rows of the chart dialog table, one per dialog file.
#pragma once

#include "chart/dialogs/cd_frame.h"

// ORDER CD (cd_frame.cpp).
extern const CdClass cd_kPlotFrame;    // cd_plotframe.cpp
extern const CdClass cd_kAxisTicks;    // cd_axes.cpp
extern const CdClass cd_kAxisLabels;   // cd_axes.cpp
extern const CdClass cd_kAxisScale;    // cd_axes.cpp
extern const CdClass cd_kSeries;       // cd_series.cpp
extern const CdClass cd_kDataLabels;   // cd_series.cpp
extern const CdClass cd_kOptions;      // cd_options.cpp
extern const CdClass cd_kPieSlices;    // cd_pie.cpp
extern const CdClass cd_kPieLink;      // cd_pie.cpp
extern const CdClass cd_kPieStyle;     // cd_pie.cpp
extern const CdClass cd_kGallery;      // cd_legend.cpp
extern const CdClass cd_kLegend;       // cd_legend.cpp

// Item notifications reach the dialog through the item's window: the
// dialog of an item, or null.
ChartDialog* cd_DialogOfItem(GlxDialogItem* item);
