// Benchmark: a 20 x 20 table chart whose one cell changes, relaid out and
// redrawn into a 1024 x 768 off-screen drawing device (the container, the
// border, the row and column lines and the 400 cell texts), side by side
// with QPainter drawing the same grid and texts into a QImage of the same
// size.  Each step changes the text of the next cell, lays the table out
// again (tbl_Relayout) and redraws the scene's drawing; a second row
// redraws with nothing changed (no relayout), against the same QPainter
// drawing.  Both sides are timed in processor time, in turn (ours, Qt's,
// Qt's, ours, ...), over KV_BENCH_RUNS runs (default 7) of 100 redraws
// each; the ratio is of the medians.  The machine's load is printed at the
// start and the end.  KV_BENCH_DUMP=<dir> writes both pictures there.
// The Qt platform is set to "offscreen" unless QT_QPA_PLATFORM is set.
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chart/datasheet/ds_hooks.h"
#include "chart/table/tbl_table.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/raster.h"
#include "tests/bench/bench_side.h"
#include "text/txt_record.h"

namespace {

constexpr int W = 1024, H = 768, R = 20, C = 20, REDRAWS = 100;

void set_text(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u = glx_StringFromStd(s);
    txt_Insert(t, 0, u.c_str(), int32_t(u.size()), 1, 2);
}

struct Bench {
    Scene scene{};
    SceneChart* chart = nullptr;
    TableChart* t = nullptr;
    DrawDevice* dev = nullptr;
    std::vector<std::string> texts, qtexts;   // ours, Qt's: the same steps from the same start
    int turn = 0, qturn = 0;
    Bench() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        dr_Init();
        raster_Init();
        ds_RegisterHooks();
        tbl_Init();
        scene.drawing = vr_New(nullptr);
        chart = pres_ChartNew(CHART_TABLE, 1);
        t = tbl_Of(chart);
        t->x = 12;
        t->y = 12;
        t->width = W - 24;
        t->height = H - 24;
        tbl_PlaceInScene(chart, &scene);
        tbl_SetRowCount(chart, &scene, R);
        tbl_SetColumnCount(chart, &scene, C);
        tbl_SizeEvenly(t);
        texts.resize(R * C);
        qtexts.resize(R * C);
        for (int i = 0; i < R * C; i++) {
            texts[size_t(i)] = qtexts[size_t(i)] = std::to_string(i / C) + "." + std::to_string(i % C);
            txt_SetSize(t->cellTexts[i], 10, 0, t->cellTexts[i]->length, 2);
            set_text(t->cellTexts[i], texts[size_t(i)]);
        }
        tbl_Relayout(chart, &scene, nullptr, 0, 0);
        GlxImage* image = glx_ImageCreate(W, H, 24);
        dev = dev_NewOnImage(image, W, H, 24);
        dev_SetCurrent(dev);
        // Page y grows downwards, the device's upwards.
        const float m[6] = {1, 0, 0, -1, 0, float(H)};
        dev_ConcatMatrix(m);
    }
    // One cell changes; relayout and redraw.
    void step_ours() {
        int i = turn++ % (R * C);
        texts[size_t(i)] = "x" + std::to_string(turn);
        set_text(t->cellTexts[i], texts[size_t(i)]);
        ob_doc_Refresh(t->cellObjects[i]);
        tbl_Relayout(chart, &scene, nullptr, 0, 0);
        redraw_ours();
    }
    void redraw_ours() {
        glx_ImageFill(dev_Image(dev), 0xFFFFFF);
        ob_DrawDrawing(scene.drawing);
    }
    // The same grid and texts with QPainter, from the table's numbers.
    void step_qt(QImage& img) {
        int i = qturn++ % (R * C);
        qtexts[size_t(i)] = "x" + std::to_string(qturn);
        redraw_qt(img);
    }
    void redraw_qt(QImage& img) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(QRectF(t->x + 0.5, t->y + 0.5, t->width - 1, t->height - 1));
        float y = t->innerY;
        for (int r = 0; r + 1 < R; r++) {
            y += t->rowHeights[r];
            p.drawLine(QPointF(t->innerX, y + 0.5), QPointF(t->innerX + t->innerWidth, y + 0.5));
            y += t->rowGaps[r];
        }
        float x = t->innerX;
        for (int k = 0; k + 1 < C; k++) {
            x += t->colWidths[k];
            p.drawLine(QPointF(x + 0.5, t->innerY), QPointF(x + 0.5, t->innerY + t->innerHeight));
            x += t->colGaps[k];
        }
        QFont font("Arial");
        font.setPixelSize(10);
        p.setFont(font);
        y = t->innerY;
        for (int r = 0; r < R; r++) {
            x = t->innerX;
            for (int k = 0; k < C; k++) {
                p.drawText(QRectF(x + 9, y, t->colWidths[k] - 18, t->rowHeights[r]), Qt::AlignCenter,
                           QString::fromStdString(qtexts[size_t(r * C + k)]));
                x += t->colWidths[k] + (k + 1 < C ? t->colGaps[k] : 0);
            }
            y += t->rowHeights[r] + (r + 1 < R ? t->rowGaps[r] : 0);
        }
    }
};

}  // namespace

void print_load(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = -1;
    printf("load at the %s: %.1f %.1f %.1f (1, 5, 15 minutes)\n", when, load[0], load[1], load[2]);
}

// Both sides after a warm-up each, in turn, run by run.
void in_turn(int runs, const std::function<void()>& ours, const std::function<void()>& theirs, bench::Runs* o,
             bench::Runs* q) {
    ours();
    theirs();
    for (int r = 0; r < runs; r++)
        for (int side = 0; side < 2; side++) {
            const bool our_turn = (side == 0) == (r % 2 == 0);
            double t0 = bench::now();
            if (our_turn) ours();
            else theirs();
            (our_turn ? o : q)->t.push_back(bench::now() - t0);
        }
}

int main() {
    Bench b;
    const int runs = bench::runs_wanted(7);
    print_load("start");
    QImage qimg(W, H, QImage::Format_RGB32);
    bench::Runs ours, qt, ours_plain, qt_plain;
    in_turn(
        runs, [&] { for (int k = 0; k < REDRAWS; k++) b.step_ours(); },
        [&] { for (int k = 0; k < REDRAWS; k++) b.step_qt(qimg); }, &ours, &qt);
    in_turn(
        runs, [&] { for (int k = 0; k < REDRAWS; k++) b.redraw_ours(); },
        [&] { for (int k = 0; k < REDRAWS; k++) b.redraw_qt(qimg); }, &ours_plain, &qt_plain);
    bench::Rgb a = bench::rgb_of(dev_Image(b.dev), W, H), q = bench::rgb_of(qimg);
    bench::Diff d = bench::compare(a, q);
    printf("%d x %d table, %d x %d device, %d redraws per run, %d runs\n", R, C, W, H, REDRAWS, runs);
    bench::print_header("ms per 100 redraws");
    bench::print_row("change, relayout, redraw", ours, qt, &d);
    bench::print_row("redraw, nothing changed", ours_plain, qt_plain, &d);
    printf("median ratio (ours / Qt, processor time, runs in turn): change, relayout, redraw %.2f; redraw %.2f\n",
           ours.median() / qt.median(), ours_plain.median() / qt_plain.median());
    printf("redraws per second (medians): ours %.1f, Qt %.1f\n", REDRAWS / ours.median(), REDRAWS / qt.median());
    print_load("end");
    if (const char* dir = getenv("KV_BENCH_DUMP")) {
        QImage(reinterpret_cast<const uchar*>(a.px.data()), W, H, W * 4, QImage::Format_RGB32)
            .save(QString::fromStdString(std::string(dir) + "/table_ours.png"));
        qimg.save(QString::fromStdString(std::string(dir) + "/table_qt.png"));
    }
    double ia = bench::ink(a), iq = bench::ink(q);
    printf("ink: ours %.1f%%, Qt %.1f%%\n", ia * 100, iq * 100);
    return ia > 0 && iq > 0 ? 0 : 1;
}
