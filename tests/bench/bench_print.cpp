// Printing and publishing a 500-scene presentation: the PostScript job
// written to a file and Ghostscript rendering that file at 72 dots an
// inch, in turn in the same run (processor time, medians); publishing the presentation as
// HTML (pages, pictures, thumbnails, maps).  Each reports scenes per
// second.
//
// Every scene holds a rectangle, a gradient, a text in two styles and a
// picture of 120 x 120 pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <sys/resource.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "tests/bench/bench_turns.h"
#include "editor/ve_select.h"
#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_string.h"
#include "raster/pmap.h"
#include "raster/raster.h"
#include "resource/res.h"
#include "show/html_publish.h"
#include "show/html_settings.h"
#include "show/prn_job.h"
#include "text/txt_record.h"

namespace {

constexpr int kScenes = 500;

PathRecord* box(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(8);
    path_AddElement(p, PATH_MOVETO, x0, y0);
    path_AddElement(p, PATH_LINETO, x1, y0);
    path_AddElement(p, PATH_LINETO, x1, y1);
    path_AddElement(p, PATH_LINETO, x0, y1);
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

std::string dir_of_program() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string s = n > 0 ? std::string(buf, size_t(n)) : ".";
    return s.substr(0, s.rfind('/'));
}

struct Deck {
    Presentation* p = nullptr;
    std::string work;
    Deck() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        res_InstallKitProvider();
        res_SetKitResourceDir((dir_of_program() + "/locale/C").c_str());
        raster_Init();
        qve_system_init();
        char tmpl[] = "/tmp/kvbenchprintXXXXXX";
        work = mkdtemp(tmpl) ? tmpl : "/tmp";
        p = pres_New();
        for (int i = 0; i < kScenes; i++) {
            Scene* s = pres_SceneNew(p, 0);
            pres_InsertScene(s, p, i + 1, 0);
            qve_EnsureSceneDrawing(p, s);
            while (s->drawing->objects->head) {
                auto* o = static_cast<DrawObject*>(s->drawing->objects->head->data);
                ve_RemoveObject(s->drawing, o, 0);
                ob_Destroy(o);
            }
            ColorValue c{}, a{}, b{};
            clr_SetRGB(&c, uint8_t(i * 37), uint8_t(200 - i % 100), 90);
            float r[4] = {60, 60, 360, 280};
            DrawObject* rect = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
            ob_SetAttrs(rect, int(AT_FILL_KIND), int(PAINT_SOLID), int(AT_FILL_COLOR), &c, 0);
            ve_InsertObjectBefore(s->drawing, nullptr, rect);
            float g[4] = {420, 60, 720, 280};
            DrawObject* grad = ob_path_New(path_NewRect(g), s->drawing->attrs, s->drawing->obm);
            clr_SetRGB(&a, 255, 255, 255);
            clr_SetRGB(&b, 0, 0, 255);
            GradientFill* gf = rdr_GradientNew(0, 16, 0, &a, &b);
            ob_SetAttrs(grad, int(AT_GRAD_FILL), gf, 0);
            rdr_GradientFree(gf);
            ve_InsertObjectBefore(s->drawing, nullptr, grad);
            TextRecord* t = txt_New();
            GlxChar* k = glx_StringFromNative("Quarterly figures (draft): caf\xC3\xA9 and more");
            txt_InsertString(t, 0, k, 0, 2);
            glx_StringFree(k);
            txt_SetSize(t, 24, 0, t->length, 0);
            txt_SetStyle(t, 1, 0, 9, 0);
            float corner[2] = {420, 320};
            DrawObject* text = ob_doc_New(t, corner, box(420, 320, 740, 420), s->drawing->attrs, s->drawing->obm);
            ve_InsertObjectBefore(s->drawing, nullptr, text);
            pmap* pic = pmap_create(120, 120, 24, nullptr);
            for (int y = 0; y < 120; y++)
                for (int x = 0; x < 120; x++) pmap_SetPixel(pic, x, y, uint32_t((x * 2) << 16 | (y * 2) << 8 | 128));
            float origin[2] = {80, 330};
            DrawObject* img = ob_image_New(pic, origin, box(80, 330, 200, 450), 0, s->drawing->attrs, s->drawing->obm);
            ve_InsertObjectBefore(s->drawing, nullptr, img);
        }
    }
};

Deck& deck() {
    static Deck d;
    return d;
}

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double children_cpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Side by side, in turn: the job written to a file (this process's
// processor time) and Ghostscript rendering that same file at 72 dots an
// inch (its processor time); medians of the rounds and the load.
void BM_PrintAndGhostscriptInTurn(benchmark::State& state) {
    Deck& d = deck();
    std::string path = d.work + "/deck.ps";
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -sDEVICE=ppmraw -sOutputFile=/dev/null '" + path +
                      "' >/dev/null 2>&1";
    std::vector<double> ours, theirs;
    long bytes = 0;
    for (auto _ : state) {
        double t0 = cpu_now();
        FILE* f = std::fopen(path.c_str(), "w");
        int rc = prn_PrintToStream(d.p, f);
        bytes = std::ftell(f);
        std::fclose(f);
        ours.push_back(cpu_now() - t0);
        if (rc != 0) state.SkipWithError("the job failed");
        double c0 = children_cpu();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed");
        theirs.push_back(children_cpu() - c0);
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["print s"] = median(ours);
    state.counters["gs 72dpi s"] = median(theirs);
    state.counters["print/gs"] = median(ours) / std::max(median(theirs), 1e-9);
    state.counters["load"] = load[0];
}
const int kLoad = (bench::record_load(), 0);

BENCHMARK(BM_PrintAndGhostscriptInTurn)->Unit(benchmark::kMillisecond)->Iterations(5);

// Publishing: argument 1 with each scene as one picture, 0 with texts,
// lists and pictures of their own.
void BM_PublishHtml(benchmark::State& state) {
    Deck& d = deck();
    PublishSettings* s = html_SettingsFor(d.p, 1);
    s->scene_snapshots = int32_t(state.range(0));
    std::string out = d.work + "/site";
    GlxChar* k = glx_StringFromNative(out.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        std::string clean = "rm -rf '" + out + "'";
        if (std::system(clean.c_str()) != 0) state.SkipWithError("cannot clean the site");
        state.ResumeTiming();
        if (html_Publish(d.p, k, s) != 1) state.SkipWithError("publishing failed");
    }
    glx_StringFree(k);
    state.counters["scenes_per_s"] =
        benchmark::Counter(double(kScenes) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PublishHtml)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
