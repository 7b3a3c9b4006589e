// graph_fixture.h - a chart graph set up from a small datasheet and drawn in
// a drawing of its own, for the layout, drawing and life tests of the chart
// graph.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_label.h"
#include "chart/graph/cg_pie.h"
#include "chart/graph/cg_series.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "sheet_fixture.h"

inline void cg_TestInit() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

// A chart of a kind over a sheet given as rows of cells ("" leaves a cell
// empty); the graph draws into its own drawing.
struct ChartFixture {
    Sheet sheet;
    Datasheet* data = nullptr;
    SceneChart chart{};
    ChartGraph* graph = nullptr;
    Vrect* drawing = nullptr;

    ChartFixture() {
        cg_TestInit();
        drawing = vr_New(nullptr);
    }
    ~ChartFixture() {
        if (chart.body) zchGraphDestroy(static_cast<ChartGraph*>(chart.body), &chart);
        if (drawing) vr_Destroy(drawing);
        if (data) {
            data->store = nullptr;  // the Sheet frees its store
            ds_FreeDatasheet(data);
        }
    }
    void fill(const std::vector<std::vector<std::string>>& rows) {
        for (size_t r = 0; r < rows.size(); r++)
            for (size_t c = 0; c < rows[r].size(); c++)
                if (!rows[r][c].empty()) {
                    ASSERT_TRUE(sheet.put(int(c) + 1, int(r) + 1, rows[r][c].c_str()));
                }
        sheet.recalc();
    }
    // Sets the graph up; returns its status (the graph is gone on failure).
    int setup(int kind, const std::vector<std::vector<std::string>>& rows) {
        fill(rows);
        data = ds_DatasheetNew(kind == ZCH_KIND_PIE ? DS_KIND_PIE : DS_KIND_SERIES, sheet.store);
        chart.kind = kind;
        chart.content = data;
        graph = new ChartGraph;
        graph->chart = &chart;
        graph->target = drawing;
        graph->bounds = ChartRect{100, 80, 600, 450};
        chart.body = graph;
        int st = zchGraphSetup(graph, &chart);
        if (st != 0) graph = nullptr;
        return st;
    }
    ChartSeries& s(int i) { return graph->series[i]; }
    int rebuild(int mode) { return zchGraphRebuild(graph, &chart, mode); }
};
