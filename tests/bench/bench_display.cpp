// Benchmark: a scene of 1,000 mixed drawing objects (texts, bullet charts,
// gradient-filled shapes, image objects, dashed and arrowed lines)
// displayed into a 1920 x 1080 off-screen drawing device, and the same
// scene written as PostScript.
// Counters: scenes_per_second (goal: at least 60 on one core) and
// ps_megabytes_per_second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_draw.h"
#include "kit/glx_event.h"
#include "kit/glx_image.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "text/font_driver.h"
#include "text/txt_record.h"

namespace {

constexpr int W = 1920, H = 1080, N = 1000;

PathRecord* rect(float x, float y, float w, float h) {
    float r[4] = {x, y, x + w, y + h};
    return path_NewRect(r);
}

void set_look(DrawObject* o, int kind, std::mt19937& rng) {
    RenderAttrs* a = rdr_New();
    ColorValue c{};
    clr_SetRGB(&c, rng() & 255, rng() & 255, rng() & 255);
    if (kind == 2) {
        ColorValue w{};
        clr_SetRGB(&w, 255, 255, 255);
        a->fill_paint.kind = PAINT_GRAD;
        a->fill_paint.u.grad = rdr_GradientNew(0, 16, 0.5f, &w, &c);
    } else if (kind == 3) {
        a->line_paint.u.color = c;
        a->line_width = 3;
        float dash[2] = {8, 4};
        DashRecord d{};
        rdr_SetDash(&d, dash, 2, 0);
        rdr_SetLineDash(a, &d);
        rdr_DashClear(&d);
        PathRecord* shape = path_New(4);
        path_AddElement(shape, PATH_MOVETO, 0.0, 0.0);
        path_AddElement(shape, PATH_LINETO, 8.0, 4.0);
        path_AddElement(shape, PATH_LINETO, 8.0, -4.0);
        path_AddElement(shape, PATH_CLOSEPATH);
        rdr_SetArrowPath(a, shape);
        path_Free(shape);
        a->arrow_flags = 0x2 | 0x4;
    } else {
        a->fill_paint.kind = PAINT_SOLID;
        a->fill_paint.u.color = c;
    }
    ob_SetAttrs(o, AT_RENDER, a, AT_END);
    rdr_Free(a);
}

struct Scene1000 {
    std::vector<DrawObject*> objects;
    std::vector<SceneChart*> charts;
    DrawDevice* dev = nullptr;
    Scene1000() {
        glx_UiStart();
        dr_Init();
        raster_Init();
        font_UseFixedFaces();
        dev = dev_NewOnImage(glx_ImageCreate(W, H, 24), W, H, 24);
        dev_SetCurrent(dev);
        std::mt19937 rng(20261214);
        std::uniform_real_distribution<float> X(0, W - 120), Y(0, H - 80), S(20, 110);
        for (int i = 0; i < N; i++) {
            float x = X(rng), y = Y(rng), s = S(rng);
            float origin[2] = {x, y};
            DrawObject* o = nullptr;
            switch (i % 5) {
            case 0: {   // text
                TextRecord* t = txt_New();
                std::u16string u = glx_StringFromStd("Quarterly figures " + std::to_string(i));
                txt_InsertString(t, 0, u.c_str(), 0, 2);
                o = ob_doc_New(t, origin, rect(x, y, 120, 30), nullptr, nullptr);
                break;
            }
            case 1: {   // bullet chart of three bullets
                SceneChart* c = pres_ChartNew(CHART_BULLETS, 1);
                auto* bullets = static_cast<Ll2List*>(c->content);
                while (bullets->count < 3) ll2_append(bullets, pres_BulletNew(0));
                int k = 0;
                for (Ll2Node* n = bullets->head; n; n = n->next, k++) {
                    std::u16string u = glx_StringFromStd("Point " + std::to_string(k));
                    txt_InsertString(static_cast<Bullet*>(n->data)->text, 0, u.c_str(), 0, 2);
                }
                o = ob_bch_New(c, origin, rect(x, y, 120, 70), nullptr, nullptr);
                charts.push_back(c);
                break;
            }
            case 2:     // gradient
                o = ob_rf_New(x, y, s, int(s * 0.6f), 6, nullptr, nullptr);
                set_look(o, 2, rng);
                break;
            case 3: {   // dashed line with an arrowhead
                PathRecord* p = path_New(2);
                path_AddElement(p, PATH_MOVETO, double(x), double(y));
                path_AddElement(p, PATH_LINETO, double(x + s), double(y + s / 2));
                o = ob_path_New(p, nullptr, nullptr);
                set_look(o, 3, rng);
                break;
            }
            default: {  // image
                pmap* pic = pmap_create(32, 24, 24, nullptr);
                for (int yy = 0; yy < 24; yy++)
                    for (int xx = 0; xx < 32; xx++) pmap_SetPixel(pic, xx, yy, (rng() & 0xFFFFFF));
                o = ob_image_New(pic, origin, rect(x, y, 32, 24), 0, nullptr, nullptr);
                break;
            }
            }
            objects.push_back(o);
        }
        for (DrawObject* o : objects) ob_UpdateDisplay(o);
    }
};

Scene1000& scene() {
    static Scene1000 s;
    return s;
}

void BM_DisplayScene(benchmark::State& state) {
    Scene1000& s = scene();
    for (auto _ : state) {
        for (DrawObject* o : s.objects) ob_Draw(o, 0);
        glx_DrawFlush();
    }
    state.counters["scenes_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayScene)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostScriptScene(benchmark::State& state) {
    Scene1000& s = scene();
    std::string out;
    out.reserve(64 << 20);
    double bytes = 0;
    for (auto _ : state) {
        out.clear();
        PsJob job;
        ob_PsJobInit(&job, [](void* d, const char* b, size_t n) -> size_t {
            static_cast<std::string*>(d)->append(b, n);
            return n;
        }, &out);
        for (DrawObject* o : s.objects) ob_WritePs(&job, o);
        bytes += double(out.size());
    }
    state.counters["ps_megabytes_per_second"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostScriptScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
