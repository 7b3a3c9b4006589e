// Benchmark: a line chart of 100 series x 1,000 points (a datasheet of 101
// columns and 1,001 rows).  One cell changes; the chart is laid out again
// from the sheet (zchGraphRebuild, mode 0: series read, statistics, scales,
// layout, legend, tick labels, drawing objects) and drawn into a 1920 x 1080
// off-screen drawing device.  Side by side, QPainter draws the same 100
// polylines (the pages points of the chart's series, same colours and line
// width) into a QImage of the same size, plain and antialiased; our side
// draws the whole chart (axes, 1,000 category labels, legend) as well.  The
// data labels are off (100,000 labels would hide the chart).  All the
// measures run in turn, KV_BENCH_RUNS runs each (default 5), in processor
// time; prints each one's best and median, the ratios of the medians,
// redraws per second, and the time of the relayout alone.  The pictures
// are compared: Qt's lines must lie on ours.  KV_BENCH_DUMP=<dir> writes
// both pictures.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chart/datasheet/datasheet.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/graph/cg_draw.h"
#include "chart/graph/cg_graph.h"
#include "chart/graph/cg_series.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/ob_display.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "tests/bench/bench_side.h"
#include "tests/bench/bench_turns.h"

namespace {

constexpr int W = 1920, H = 1080, SERIES = 100, POINTS = 1000;

struct Chart {
    Datasheet* sheet = nullptr;
    SceneChart chart{};
    Scene scene{};
    ChartGraph* graph = nullptr;
    DrawDevice* dev = nullptr;
    int generation = 0;

    Chart() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        dr_Init();
        sheet = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
        std::mt19937 rng(20261215);
        std::uniform_real_distribution<float> step(-1, 1);
        for (int c = 2; c <= SERIES + 1; c++) {
            put(c, 1, nullptr, 0);
            float v = 50;
            for (int r = 2; r <= POINTS + 1; r++) {
                v += step(rng);
                put(c, r, nullptr, v);
            }
        }
        chart.kind = 4;   // line
        chart.content = sheet;
        scene.drawing = vr_New(nullptr);
        graph = new ChartGraph;
        graph->chart = &chart;
        graph->target = scene.drawing;
        graph->bounds = ChartRect{40, 40, W - 80, H - 80};
        chart.body = graph;
        if (zchGraphSetup(graph, &chart) != 0) {
            fprintf(stderr, "set-up failed\n");
            exit(1);
        }
        for (int i = 1; i < graph->seriesCount; i++) graph->series[i].labelsOn = 0;
        zchGraphRebuild(graph, &chart, 2);
        zchGraphPlaceOnSlide(&chart, &scene);
        GlxImage* image = glx_ImageCreate(W, H, 24);
        dev = dev_NewOnImage(image, W, H, 24);
    }
    void put(int column, int row, const char* text, float number) {
        Cell* cell = ds_CellNew();
        cell->content = text ? ds_ValueCopyText(text) : ds_ValueNewNumber(number);
        if (ds_CellPut(sheet->store, column, row, cell) != 0) ds_CellFree(cell);
    }
    // One cell changes, then the chart is laid out again and drawn.
    void changeAndRelayout() {
        generation++;
        int column = 2 + generation % SERIES, row = 2 + (generation * 37) % POINTS;
        put(column, row, nullptr, 40.0f + float(generation % 20));
        zchGraphRebuild(graph, &chart, 0);
    }
    void draw() {
        glx_ImageFill(dev_Image(dev), 0xFFFFFF);
        dev_SetCurrent(dev);
        dev_GSave();
        const float m[6] = {1, 0, 0, -1, 0, float(H)};
        dev_ConcatMatrix(m);
        ob_DrawDrawing(scene.drawing);
        dev_GRestore();
        dev_SetCurrent(nullptr);
    }
};

// The page points of every series' line, as the chart maps them.
std::vector<QPolygonF> polylines(ChartGraph* g, std::vector<QColor>* colours) {
    std::vector<QPolygonF> out;
    for (int i = 1; i < g->seriesCount; i++) {
        ChartSeries& s = g->series[i];
        QPolygonF p;
        int flags = zchValueTransform(g, &s);
        for (int k = 0; k < s.pointCount; k++) {
            double q[2];
            zchMapPoint(g, s.points + 2 * k, q, flags);
            p << QPointF(q[0], q[1]);
        }
        out.push_back(p);
        uint8_t r = 0, gr = 0, b = 0;
        clr_ToRGB(&s.attrs->render_attrs->fill_paint.u.color, &r, &gr, &b);
        colours->push_back(QColor(r, gr, b));
    }
    return out;
}

}  // namespace

int main() {
    Chart c;
    const int runs = bench::runs_wanted();
    std::vector<QColor> colours;
    std::vector<QPolygonF> lines = polylines(c.graph, &colours);
    QImage qimg(W, H, QImage::Format_RGB32);
    bool smooth = true;
    auto qt = [&] {
        qimg.fill(Qt::white);
        QPainter p(&qimg);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        for (size_t i = 0; i < lines.size(); i++) {
            p.setPen(QPen(colours[i], 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawPolyline(lines[i]);
        }
    };
    bench::record_load();
    auto t = bench::in_turn_all(runs, {[&] {
                                           c.changeAndRelayout();
                                           c.draw();
                                       },
                                       [&] { c.changeAndRelayout(); }, [&] { c.draw(); },
                                       [&] {
                                           smooth = true;
                                           qt();
                                       },
                                       [&] {
                                           smooth = false;
                                           qt();
                                       }});
    bench::Runs both{t[0]}, relayout{t[1]}, drawOnly{t[2]}, refSmooth{t[3]}, ref{t[4]};
    printf("%d x %d, %d series x %d points, %d runs\n", W, H, SERIES, POINTS, runs);
    bench::print_header("ms per redraw");
    bench::print_row("relayout + draw", both, ref);
    bench::print_row("relayout alone", relayout, ref);
    bench::print_row("draw alone", drawOnly, ref);
    bench::print_row("against antialiased Qt", both, refSmooth);
    printf("redraws per second: ours %.1f (relayout + draw of the whole chart), QPainter %.1f / %.1f "
           "antialiased (the polylines alone)\n",
           1 / both.median(), 1 / ref.median(), 1 / refSmooth.median());
    printf("processor time, all measures in turn; ratio: our median / Qt's median\n");
    // The same lines: of the pixels Qt's plain polylines ink, the share
    // that ours inks too (ours draws axes, labels and a legend besides).
    bench::Rgb a = bench::rgb_of(dev_Image(c.dev), W, H), b = bench::rgb_of(qimg);
    size_t qink = 0, both_ink = 0;
    for (size_t i = 0; i < b.px.size() && a.px.size() == b.px.size(); i++)
        if (b.px[i] != 0xFFFFFF) {
            qink++;
            both_ink += a.px[i] != 0xFFFFFF;
        }
    double covered = qink ? double(both_ink) / double(qink) : 0;
    bool agree = covered > 0.9;
    printf("Qt's line pixels inked by ours too: %.1f%%; pictures agree: %s\n", covered * 100, agree ? "yes" : "NO");
    if (const char* dir = getenv("KV_BENCH_DUMP")) {
        QImage(reinterpret_cast<const uchar*>(a.px.data()), W, H, W * 4, QImage::Format_RGB32)
            .save(QString::fromStdString(std::string(dir) + "/chart_ours.png"));
        qimg.save(QString::fromStdString(std::string(dir) + "/chart_qt.png"));
    }
    return agree ? 0 : 1;
}
