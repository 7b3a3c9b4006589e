// Benchmark: one scene of 1,000 mixed paths (polygons, curves, dashed
// thick strokes, banded gradient fills) drawn into a 1920 x 1080 picture
// three ways, side by side in one run:
//   device  the drawing device's own scan conversion (dev_FillPath,
//           dev_StrokePath, trap lists for the gradient bands);
//   kit     the kit's drawing port (glx_Draw*), the road scene objects
//           take: paths filled and stroked by the port's painter;
//   Qt      QPainter filling and stroking the same geometry with the same
//           pen: dashes in line widths as the device scales them, butt
//           caps, miter joins with the limit 10, and the gradient as the
//           same eight solid bands clipped to the shape.
// Every side draws the same picture (y growing upwards, as device space);
// the three sides run in turn, KV_BENCH_RUNS runs each (default 5), in
// processor time; the table gives each side's best and median time, the
// ratio of its median to Qt's, scenes per second, and how far its
// picture is from Qt's (mean difference per channel, the share of pixels
// that differ, the share that are a different colour).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/bench/bench_turns.h"
#include "drawing/dev_device.h"
#include "drawing/dr_path.h"
#include "drawing/geo.h"
#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "tests/bench/bench_side.h"

namespace {

constexpr int W = 1920, H = 1080, N = 1000, BANDS = 8;
constexpr float kMiter = 10;

struct Item {
    PathRecord* path;
    QPainterPath q;
    uint8_t r, g, b;
    int even_odd;
    float width;
    std::vector<float> dash;   // in line widths (for widths above 1), as the device's state takes it
    bool gradient;
    TrapList* cover;
    float box[4];
    GlxColor* fill;
    GlxColor* line;
    GlxColor* band[BANDS];
};

QColor band_color(const Item& it, int k) { return QColor(it.r * k / BANDS, it.g, it.b); }

std::vector<Item> make_scene() {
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
        it.q.setFillRule(it.even_odd && !it.gradient ? Qt::OddEvenFill : Qt::WindingFill);
        auto color = [](int r, int g, int b) {
            GlxColor* c = glx_ColorCreate();
            glx_ColorSetRGB(c, unsigned(r) * 257, unsigned(g) * 257, unsigned(b) * 257);
            return c;
        };
        it.fill = color(it.r, it.g, it.b);
        it.line = color(255 - it.r, it.g, it.b);
        for (int k = 0; k < BANDS; k++) it.band[k] = color(it.r * k / BANDS, it.g, it.b);
        v.push_back(it);
    }
    return v;
}

std::vector<Item>& scene() {
    static std::vector<Item> items = make_scene();
    return items;
}

float band_width(const Item& it) { return (it.box[2] - it.box[0]) / BANDS; }

void draw_device() {
    GState g{};
    g.cap = 0;
    g.join = 0;
    g.miter_limit = kMiter;
    dev_SetGState(GS_CAP | GS_JOIN | GS_MITER, &g);
    for (Item& it : scene()) {
        g.color[1] = it.r, g.color[2] = it.g, g.color[3] = it.b;
        dev_SetGState(GS_COLOR, &g);
        if (it.gradient) {
            // The path's coverage (a trap list, kept with the item as a
            // render cache keeps it) cut into colour bands.
            if (!it.cover) it.cover = traplist_FromPath(it.path, 0.5f, 0);
            float bw = band_width(it);
            for (int k = 0; k < BANDS; k++) {
                g.color[1] = uint8_t(it.r * k / BANDS);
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
}

void kit_path(const Item& it) {
    glx_DrawNewPath();
    for (uint32_t k = 0; k < it.path->length; k++) {
        const PathElement& e = it.path->elements[k];
        if (e.type == PATH_MOVETO) glx_DrawMoveTo(e.x, e.y);
        else if (e.type == PATH_LINETO) glx_DrawLineTo(e.x, e.y);
        else if (e.type == PATH_CURVETO) glx_DrawCurveTo(e.x1, e.y1, e.x2, e.y2, e.x, e.y);
        else glx_DrawClosePath();
    }
}

void draw_kit() {
    glx_StateSetCap(GLX_CAP_BUTT);
    glx_StateSetJoin(GLX_JOIN_MITER);
    glx_StateSetMiterLimit(kMiter);
    for (Item& it : scene()) {
        kit_path(it);
        if (it.gradient) {
            float bw = band_width(it);
            for (int k = 0; k < BANDS; k++) {
                glx_StateSave();
                GlxRectF r{it.box[0] + k * bw, it.box[1] - 1, bw, it.box[3] - it.box[1] + 2};
                glx_DrawClipRectsF(&r, 1);
                glx_StateSetColor(it.band[k]);
                glx_DrawFillPath(GLX_FILL_WINDING);
                glx_StateRestore();
            }
        } else {
            glx_StateSetColor(it.fill);
            glx_DrawFillPath(it.even_odd ? GLX_FILL_EVEN_ODD : GLX_FILL_WINDING);
        }
        glx_StateSetLineWidth(it.width);
        float dash[2] = {0, 0};
        for (size_t k = 0; k < it.dash.size(); k++) dash[k] = it.dash[k] * std::max(1.0f, it.width);
        glx_StateSetDash(int(it.dash.size()), dash, 0);
        glx_StateSetColor(it.line);
        glx_DrawStrokePath();
    }
    glx_DrawFlush();
}

void draw_qt(QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setTransform(QTransform(1, 0, 0, -1, 0, H));   // y growing upwards, as device space
    for (Item& it : scene()) {
        if (it.gradient) {
            float bw = band_width(it);
            for (int k = 0; k < BANDS; k++) {
                p.setClipRect(QRectF(it.box[0] + k * bw, it.box[1] - 1, bw, it.box[3] - it.box[1] + 2));
                p.fillPath(it.q, band_color(it, k));
            }
            p.setClipping(false);
        } else {
            p.fillPath(it.q, QColor(it.r, it.g, it.b));
        }
        QPen pen(QColor(255 - it.r, it.g, it.b), it.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(kMiter);
        if (!it.dash.empty()) pen.setDashPattern({it.dash[0], it.dash[1]});   // in pen widths, as the device's
        p.strokePath(it.q, pen);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    (void)argc;
    (void)argv;
    glx_UiStart();
    const int runs = bench::runs_wanted();
    GlxImage* dimg = glx_ImageCreate(W, H, 24);
    glx_ImageFill(dimg, 0xFFFFFF);
    DrawDevice* d = dev_NewOnImage(dimg, W, H, 24);
    GlxImage* kimg = glx_ImageCreate(W, H, 24);
    glx_ImageFill(kimg, 0xFFFFFF);
    GlxPort* kport = glx_PortOnImage(kimg);
    QImage qimg(W, H, QImage::Format_RGB32);
    qimg.fill(Qt::white);
    scene();

    bench::record_load();
    auto t = bench::in_turn_all(runs, {[&] {
                                           dev_SetCurrent(d);
                                           draw_device();
                                           glx_DrawFlush();
                                       },
                                       [&] {
                                           GlxPort* before = glx_PortSetCurrent(kport);
                                           draw_kit();
                                           glx_PortSetCurrent(before);
                                       },
                                       [&] { draw_qt(qimg); }});
    bench::Runs dev{t[0]}, kit{t[1]}, qt{t[2]};

    bench::Rgb q = bench::rgb_of(qimg);
    bench::Diff dd = bench::compare(bench::rgb_of(dev_Image(d), W, H), q);
    bench::Diff kd = bench::compare(bench::rgb_of(kimg, W, H), q);
    printf("%d x %d, %d paths, %d runs\n", W, H, N, runs);
    bench::print_header("ms per scene");
    bench::print_row("device (scan conversion)", dev, qt, &dd);
    bench::print_row("kit painter (scene objects)", kit, qt, &kd);
    printf("scenes per second (medians): device %.1f, kit %.1f, Qt %.1f\n", 1 / dev.median(), 1 / kit.median(),
           1 / qt.median());
    printf("processor time, the sides in turn; ratio: our median / Qt's median; diff: mean difference per channel against Qt's picture (0-255), "
           "differ: pixels that differ, far: pixels more than a quarter off\n");
    // Both pictures must show the same scene: a few edge pixels may land
    // differently, whole shapes may not.
    bool agree = dd.far < 0.02 && kd.far < 0.02;
    printf("pictures agree: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
