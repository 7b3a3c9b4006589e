// Printing and publishing a 500-scene presentation: the PostScript job
// written to a file as File > Export as PostScript... writes it (the
// command opens its dialog, the file is typed, OK runs the job with the
// shell's status line and Stop button) and Ghostscript rendering that file
// at 72 dots an inch, in turn in the same run (processor time, medians;
// Ghostscript's own start, an empty job's time, is counted on neither
// side); the pages of the two are counted and must agree.  Publishing the
// presentation as HTML (pages, pictures, thumbnails, maps).  Each reports
// scenes per second.
//
// Every scene holds a rectangle, a gradient, a text in two styles and a
// picture of 120 x 120 pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "kit/glx_dialog.h"
#include "shell/app_print.h"
#include "shell/app_status.h"
#include "show/prn_print.h"
#include "tests/bench/bench_program.h"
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

// KV_BENCH_SCENES gives another number (a quick check of the road).
const int kScenes = std::getenv("KV_BENCH_SCENES") ? std::atoi(std::getenv("KV_BENCH_SCENES")) : 500;

PathRecord* box(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(8);
    path_AddElement(p, PATH_MOVETO, x0, y0);
    path_AddElement(p, PATH_LINETO, x1, y0);
    path_AddElement(p, PATH_LINETO, x1, y1);
    path_AddElement(p, PATH_LINETO, x0, y1);
    path_AddElement(p, PATH_CLOSEPATH);
    return p;
}

struct Deck {
    Presentation* p = nullptr;
    std::string work;
    Deck() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        glx_UiStart();
        // The program's shell, as the menu command finds it: its commands,
        // the print dialogs and status hooks, and its Stop check (which
        // lets queued events through) for the job.
        bench::StartProgram();
        app_PrintInit();
        static PresShellHooks hooks = pres_ShellHooks() ? *pres_ShellHooks() : PresShellHooks{};
        hooks.stop_pressed = app_StopRequested;
        pres_SetShellHooks(&hooks);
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
        pres_SetCurrent(p);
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

// The job written as File > Export as PostScript... writes it: the
// command, the file typed into its dialog, OK.  True when the file ends
// with the job's trailer.
bool export_as_the_menu_does(const std::string& path) {
    std::remove(path.c_str());
    command_dispatch(nullptr, glx_InternTag("C_MB_FIL_EXPT_PS"), nullptr, nullptr);
    GlxConfirm* c = prn_OptionsDialog(1);
    if (!c) return false;
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&c->dialog, "PRT_FILENAME"), path.c_str());
    glx_ConfirmPress(c, GLX_CONFIRM_APPLY);
    return true;
}

// Occurrences of a text at the starts of lines of a file.
int count_lines(const std::string& path, const char* start) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    int n = 0;
    char line[4096];
    size_t k = std::strlen(start);
    bool at_start = true;
    while (std::fgets(line, sizeof line, f)) {
        if (at_start && std::strncmp(line, start, k) == 0) n++;
        at_start = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(f);
    return n;
}

// Resident memory in kB from /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    size_t k = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, k) == 0 && line[k] == ':') kb = std::atol(line + k + 1);
    std::fclose(f);
    return kb;
}

// Starts a new peak of resident memory at the current size (the kernel's
// "5" to clear_refs); false where the kernel does not allow it.
bool reset_peak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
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
    // Ghostscript says "PAGE" for each page it renders (its EndPage
    // procedure), on both the job and the empty job that times its start.
    std::string pages_log = d.work + "/gs-pages.txt";
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -sDEVICE=ppmraw -sOutputFile=/dev/null "
                           "-c '<< /EndPage { exch pop 2 ne dup { (PAGE\\n) print flush } if } >> setpagedevice' -f '";
    std::string cmd = gs + path + "' >'" + pages_log + "' 2>&1";
    std::string empty = d.work + "/empty.ps";
    if (FILE* e = std::fopen(empty.c_str(), "w")) {
        std::fputs("%!PS-Adobe-1.0\n", e);
        std::fclose(e);
    }
    std::string start_cmd = gs + empty + "' >/dev/null 2>&1";
    std::vector<double> ours, theirs, peaks;
    long bytes = 0;
    int our_pages = 0, their_pages = 0;
    for (auto _ : state) {
        bool peak_known = reset_peak();
        long rss0 = status_kb("VmRSS");
        double t0 = cpu_now();
        bool ran = export_as_the_menu_does(path);
        ours.push_back(cpu_now() - t0);
        if (peak_known && rss0 > 0) peaks.push_back(double(status_kb("VmHWM") - rss0) / 1024.0);
        our_pages = count_lines(path, "%%Page: ");
        if (!ran || count_lines(path, "%%Trailer") != 1) state.SkipWithError("the export did not write the job");
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
        // Ghostscript's own start (an empty job) comes off its side, as
        // the program's start is not on ours.
        double s0 = children_cpu();
        if (std::system(start_cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed on an empty job");
        double start = children_cpu() - s0;
        double c0 = children_cpu();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed");
        theirs.push_back(std::max(children_cpu() - c0 - start, 1e-9));
        their_pages = count_lines(pages_log, "PAGE");
        if (our_pages != kScenes || their_pages != our_pages) {
            std::fprintf(stderr, "pages: the job has %d, Ghostscript rendered %d, the presentation %d\n", our_pages,
                         their_pages, kScenes);
            state.SkipWithError("the two sides' pages disagree");
        }
    }
    state.counters["pages"] = our_pages;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["MB"] = double(bytes) / 1e6;
    // The memory the print adds at its peak, against the job's size: the
    // first print's (later ones reuse the pages the first one freed).
    if (!peaks.empty()) {
        double first = *std::max_element(peaks.begin(), peaks.end());
        state.counters["peak+ MiB"] = first;
        state.counters["peak/job"] = first * 1048576.0 / std::max(double(bytes), 1.0);
    }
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
