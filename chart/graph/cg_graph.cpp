// cg_graph.cpp - defaults of the chart graph's records and the plot area.
#include "chart/graph/cg_graph.h"

uint16_t zchSeriesCodeForKind(int kind)
{
    switch (kind) {
    case ZCH_KIND_COLUMN: return 0x101;
    case ZCH_KIND_BAR: return 0x102;
    case ZCH_KIND_SCATTER: return 0x00A;
    case ZCH_KIND_LINE: return 0x201;
    case ZCH_KIND_AREA: return 0x301;
    case ZCH_KIND_PIE: return 0x501;
    case ZCH_KIND_SPIDER: return 0x208;
    case ZCH_KIND_HILO: return 0x401;
    default: return 0x101;
    }
}

void zchSeriesInit(ChartSeries* series, uint16_t code, int isData)
{
    *series = ChartSeries{};
    series->code = code;
    int variant = zchCodeVariant(code);
    series->lineShape = variant == 0x08 ? 1 : 0;
    series->markers = variant == 0x0A ? 1 : 0;
    series->labelsOn = isData && code != 0x401 ? 1 : 0;
    // Data series stand on the first value axis; the category entry on x.
    series->axisIndex = isData ? ZCH_AXIS_Y1 : ZCH_AXIS_X;
}

ChartRect zchPlotRect(const ChartGraph* graph)
{
    // Margins in percent of the bounds.
    double left = 15, top = 18, bottom = 18, right = 15;
    if (graph->titleLabel) {
        top += 5;
        bottom -= 1;
    }
    if (graph->subtitleLabel) {
        top += 5;
        bottom -= 2;
    }
    if (graph->footnoteLabel) bottom += 3;
    if (graph->legendOn) {
        if (graph->legendPosition == 2) bottom += 5;
        if (graph->legendPosition == 4) right += 10;
    }
    const ChartRect& b = graph->bounds;
    ChartRect plot;
    plot.x = b.x + b.w * left / 100;
    plot.y = b.y + b.h * top / 100;
    plot.w = b.w * (100 - left - right) / 100;
    plot.h = b.h * (100 - bottom - top) / 100;
    return plot;
}
