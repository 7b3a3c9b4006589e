// Benchmark: one scene of 1,000 mixed paths (polygons, curves, dashed
// thick strokes, gradient fills) drawn into a 1920 x 1080 off-screen
// drawing device, side by side with Qt's own QPainter filling and stroking
// the same geometry into a QImage of the same size.
// Counters: scenes_per_second of each, and device_vs_qt (the device's
// speed over Qt's; the goal is at least 0.5, and 60 scenes a second).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"

namespace {

constexpr int W = 1920, H = 1080, N = 1000;

struct Item {
    PathRecord* path;
    QPainterPath q;
    uint8_t r, g, b;
    int even_odd;
    float width;
    std::vector<float> dash;
    bool gradient;
    TrapList* cover;
    float box[4];
};

std::vector<Item>& scene() {
    static std::vector<Item> items = [] {
        std::vector<Item> v;
        std::mt19937 rng(20261214);
        std::uniform_real_distribution<float> X(0, W), Y(0, H), S(8, 90), U(0, 1);
        for (int i = 0; i < N; i++) {
            Item it{};
            it.path = path_New(16);
            float cx = X(rng), cy = Y(rng), s = S(rng);
            int kind = i % 4;
            if (kind == 0) {   // a polygon of 5-8 corners
                int n = 5 + i % 4;
                for (int k = 0; k < n; k++) {
                    float a = float(k) / n * 6.2831853f, rr = s * (0.5f + U(rng) * 0.5f);
                    path_AddElement(it.path, k ? PATH_LINETO : PATH_MOVETO, double(cx + rr * std::cos(a)),
                                    double(cy + rr * std::sin(a)));
                }
                path_AddElement(it.path, PATH_CLOSEPATH);
            } else if (kind == 1) {   // a curved blob
                path_AppendArc(it.path, cx, cy, s * 0.6f, 0, 6.2831853f, 1, 1);
                path_AddElement(it.path, PATH_CLOSEPATH);
            } else {   // an open wave of curves
                path_AddElement(it.path, PATH_MOVETO, double(cx - s), double(cy));
                path_AddElement(it.path, PATH_CURVETO, double(cx - s / 2), double(cy + s), double(cx), double(cy - s),
                                double(cx + s / 2), double(cy));
                path_AddElement(it.path, PATH_CURVETO, double(cx + s), double(cy + s), double(cx + s), double(cy - s),
                                double(cx + 1.5f * s), double(cy));
                if (kind == 3) path_AddElement(it.path, PATH_CLOSEPATH);
            }
            for (uint32_t k = 0; k < it.path->length; k++) {
                const PathElement& e = it.path->elements[k];
                if (e.type == PATH_MOVETO) it.q.moveTo(e.x, e.y);
                else if (e.type == PATH_LINETO) it.q.lineTo(e.x, e.y);
                else if (e.type == PATH_CURVETO) it.q.cubicTo(e.x1, e.y1, e.x2, e.y2, e.x, e.y);
                else it.q.closeSubpath();
            }
            path_BBox(it.path, it.box);
            it.r = uint8_t(rng() & 255), it.g = uint8_t(rng() & 255), it.b = uint8_t(rng() & 255);
            it.even_odd = i % 2;
            it.width = i % 3 == 0 ? 1.0f : 2.0f + float(i % 5);
            if (i % 4 == 2) it.dash = {8, 4};
            it.gradient = i % 10 == 0;
            v.push_back(it);
        }
        return v;
    }();
    return items;
}

void draw_device(DrawDevice* d) {
    GState g{};
    for (Item& it : scene()) {
        g.color[1] = it.r, g.color[2] = it.g, g.color[3] = it.b;
        dev_SetGState(GS_COLOR, &g);
        if (it.gradient) {
            // A gradient fill: the path's coverage (a trap list, kept with
            // the item as a render cache keeps it) cut into colour bands.
            if (!it.cover) it.cover = traplist_FromPath(it.path, 0.5f, 0);
            const int bands = 8;
            float bw = (it.box[2] - it.box[0]) / bands;
            for (int k = 0; k < bands; k++) {
                g.color[1] = uint8_t(it.r * k / bands);
                dev_SetGState(GS_COLOR, &g);
                float r[4] = {it.box[0] + k * bw, it.box[1] - 1, it.box[0] + (k + 1) * bw, it.box[3] + 1};
                PathRecord* strip = path_NewRect(r);
                TrapList* band = traplist_FromPath(strip, 1, 0);
                TrapList* part = traplist_Intersect(it.cover, band);
                dev_FillTraps(part, 0, 0);
                traplist_Free(part);
                traplist_Free(band);
                path_Free(strip);
            }
        } else {
            dev_FillPath(it.path, it.even_odd, nullptr);
        }
        g.line_width = it.width;
        g.dash_count = int(it.dash.size());
        g.dash_array = it.dash.data();
        g.color[1] = uint8_t(255 - it.r);
        dev_SetGState(GS_LINE_WIDTH | GS_DASH | GS_COLOR, &g);
        dev_StrokePath(it.path, nullptr);
    }
    (void)d;
}

void draw_qt(QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (Item& it : scene()) {
        QColor c(it.r, it.g, it.b);
        if (it.gradient) {
            QLinearGradient lg(it.box[0], 0, it.box[2], 0);
            lg.setColorAt(0, QColor(0, it.g, it.b));
            lg.setColorAt(1, c);
            it.q.setFillRule(Qt::WindingFill);
            p.fillPath(it.q, lg);
        } else {
            it.q.setFillRule(it.even_odd ? Qt::OddEvenFill : Qt::WindingFill);
            p.fillPath(it.q, c);
        }
        QPen pen(QColor(255 - it.r, it.g, it.b), it.width);
        if (!it.dash.empty()) pen.setDashPattern({it.dash[0] / std::max(1.0f, it.width), it.dash[1] / std::max(1.0f, it.width)});
        p.strokePath(it.q, pen);
    }
}

DrawDevice* device() {
    static DrawDevice* d = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        return dev_NewOnImage(glx_ImageCreate(W, H, 24), W, H, 24);
    }();
    return d;
}

void BM_DeviceScene(benchmark::State& st) {
    DrawDevice* d = device();
    for (auto _ : st) {
        dev_SetCurrent(d);
        draw_device(d);
        glx_DrawFlush();
    }
    st.counters["scenes_per_second"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeviceScene)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtScene(benchmark::State& st) {
    device();
    QImage img(W, H, QImage::Format_RGB32);
    for (auto _ : st) draw_qt(img);
    st.counters["scenes_per_second"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QtScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in the same run, alternating, with their ratio.
void BM_SideBySide(benchmark::State& st) {
    DrawDevice* d = device();
    QImage img(W, H, QImage::Format_RGB32);
    double dev_s = 0, qt_s = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        dev_SetCurrent(d);
        draw_device(d);
        glx_DrawFlush();
        auto t1 = std::chrono::steady_clock::now();
        draw_qt(img);
        auto t2 = std::chrono::steady_clock::now();
        dev_s += std::chrono::duration<double>(t1 - t0).count();
        qt_s += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = double(st.iterations());
    st.counters["device_scenes_per_second"] = n / dev_s;
    st.counters["qt_scenes_per_second"] = n / qt_s;
    st.counters["device_vs_qt"] = qt_s / dev_s;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
