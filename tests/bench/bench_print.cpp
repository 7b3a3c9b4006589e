// Printing and publishing a presentation: File > Export as PostScript...
// as the user takes it (the presentation opened from its file as File >
// Open opens it, the command's dialog, the file typed, OK runs the job
// with the shell's status line and Stop button), against Ghostscript
// rendering the job it wrote at 72 dots an inch; the two in turn, each
// from the same start every round (ours: the file just opened, no
// display records or decoded pictures from an earlier print; Ghostscript:
// a fresh process), the one going first alternating; processor time,
// medians.  Every job must be the first one byte for byte, and the pages
// Ghostscript renders must be the job's and the presentation's.  The
// memory the print adds at its peak, and what it still holds after it,
// against the job's size.  Publishing the presentation as HTML (pages,
// pictures, thumbnails, maps) reports scenes per second.
//
// Every scene holds a rectangle, a gradient, a text in two styles and a
// picture of 320 x 240 pixels (KV_BENCH_SCENES scenes, 100 by default:
// a 47 MB job).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <vector>
#include <sys/resource.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/ll2.h"
#include "document/ft_open.h"
#include "document/pres_file.h"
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
#include "shell/app_strings.h"
#include "shell/app_windows.h"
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

// KV_BENCH_SCENES gives another number.
const int kScenes = std::getenv("KV_BENCH_SCENES") ? std::atoi(std::getenv("KV_BENCH_SCENES")) : 100;
constexpr int kPicW = 320, kPicH = 240;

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
            pmap* pic = pmap_create(kPicW, kPicH, 24, nullptr);
            for (int y = 0; y < kPicH; y++)
                for (int x = 0; x < kPicW; x++)
                    pmap_SetPixel(pic, x, y, uint32_t((x * 3 + i) % 256 << 16 | (y + 2 * i) % 256 << 8 | 128));
            float origin[2] = {80, 330};
            DrawObject* img = ob_image_New(pic, origin, box(80, 330, 80 + kPicW / 2, 330 + kPicH / 2), 0,
                                           s->drawing->attrs, s->drawing->obm);
            ve_InsertObjectBefore(s->drawing, nullptr, img);
        }
        pres_SetCurrent(p);
        // The presentation as a file, which every round of the print
        // opens afresh.
        file = work + "/deck.zeb";
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            if (pres_WriteFile(f, p, nullptr) != 0) file.clear();
            std::fclose(f);
        } else {
            file.clear();
        }
    }
    std::string file;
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

// The file opened as File > Open opens it, into a window of the
// program's; null when it did not open.
Presentation* open_as_the_user_does(const std::string& file) {
    app_SetCurrentViewKind(VIEW_KIND_EDITOR);
    GlxChar* name = glx_StringFromNative(file.c_str());
    int opened = ft_OpenDocument(name, 0, 0);
    glx_StringFree(name);
    Presentation* p = opened ? pres_Current() : nullptr;
    if (p && !app_ViewWindow(p, VIEW_KIND_EDITOR)) {
        app_DocWindow(p, nullptr, VIEW_KIND_EDITOR);
        app_ViewShow(p, VIEW_KIND_EDITOR);
    }
    glx_EventProcessPending();
    return p;
}

// The job written as File > Export as PostScript... writes it: the entry
// of the presentation's window's menu, the file typed into its dialog,
// OK.  False when the menu or the dialog was not there.
bool export_as_the_menu_does(Presentation* p, const std::string& path) {
    std::remove(path.c_str());
    // The window the presentation opened in (its view as the settings
    // choose it).
    GlxDialog* w = nullptr;
    for (const ViewPair& v : p->views)
        if (!w && v.window) w = app_DocDialog(v.window);
    GlxMenu* bar = w ? glx_DialogGetMenuBar(w) : nullptr;
    if (!bar || !glx_MenuClickEntry(bar, glx_InternTag("C_MB_FIL_EXPT_PS"))) {
        std::fprintf(stderr, "the window's menu has no File > Export as PostScript... (window %p)\n",
                     static_cast<void*>(w));
        return false;
    }
    GlxConfirm* c = prn_OptionsDialog(1);
    if (!c) {
        std::fprintf(stderr, "the export dialog did not open\n");
        return false;
    }
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(&c->dialog, "PRT_FILENAME"), path.c_str());
    glx_ConfirmPress(c, GLX_CONFIRM_APPLY);
    return true;
}

// The picture objects' pictures still held as read (not decoded).
int held_pictures(Presentation* p) {
    int n = 0;
    for (Ll2Node* s = p->scenes->head; s; s = s->next) {
        auto* sc = static_cast<Scene*>(s->data);
        for (Ll2Node* m = sc->drawing ? sc->drawing->objects->head : nullptr; m; m = m->next) {
            auto* o = static_cast<DrawObject*>(m->data);
            if (o->kind == OB_KIND_IMAGE) n += pmap_Held(static_cast<ImageKindData*>(o->kind_data)->picture);
        }
    }
    return n;
}

std::string file_bytes(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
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

double wall_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Side by side, in turn, each round from the same start: the presentation
// opened from its file (untimed), the job written from the menu (this
// process's processor time), the presentation closed; Ghostscript
// rendering that job at 72 dots an inch (the child's processor time), and
// an empty job for Ghostscript's own start; the side going first
// alternates.  Medians of the rounds, and the load.
void BM_PrintAndGhostscriptInTurn(benchmark::State& state) {
    Deck& d = deck();
    if (d.file.empty()) {
        state.SkipWithError("the presentation could not be written");
        return;
    }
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
    std::vector<double> ours, ours_wall, theirs, theirs_whole, peaks, kept, kept_file, faults;
    std::string first_job;
    long bytes = 0;
    int our_pages = 0, their_pages = 0, round = 0, decoded = 0, held = 0;
    bool ours_ran = false;
    auto print_ours = [&] {
        Presentation* p = open_as_the_user_does(d.file);
        if (!p) {
            state.SkipWithError("the presentation did not open");
            return;
        }
        const int held_before = held_pictures(p);
        // Anonymous memory: the pages of the file's mapping that the print
        // read (the pictures' bytes) are the page cache's, which the
        // kernel takes back as it needs them.
        long opened = status_kb("RssAnon"), opened_file = status_kb("RssFile");
        bool peak_known = reset_peak();
        long rss0 = status_kb("VmRSS");
        rusage u0{};
        getrusage(RUSAGE_SELF, &u0);
        double w0 = wall_now(), t0 = cpu_now();
        bool ran = export_as_the_menu_does(p, path);
        ours.push_back(cpu_now() - t0);
        rusage u1{};
        getrusage(RUSAGE_SELF, &u1);
        faults.push_back(double(u1.ru_minflt - u0.ru_minflt + u1.ru_majflt - u0.ru_majflt));
        ours_wall.push_back(wall_now() - w0);
        if (peak_known && rss0 > 0) peaks.push_back(double(status_kb("VmHWM") - rss0) / 1024.0);
        // What the print still holds once it is over, the presentation
        // still open.
        glx_EventProcessPending();
        if (opened > 0) kept.push_back(double(status_kb("RssAnon") - opened) / 1024.0);
        if (opened_file > 0) kept_file.push_back(double(status_kb("RssFile") - opened_file) / 1024.0);

        decoded = held_before - held_pictures(p);
        held = held_before;
        app_DestroyPresentation(p);
        glx_EventProcessPending();
        our_pages = count_lines(path, "%%Page: ");
        if (!ran || count_lines(path, "%%Trailer") != 1) state.SkipWithError("the export did not write the job");
        std::string job = file_bytes(path);
        bytes = long(job.size());
        if (first_job.empty()) first_job = std::move(job);
        else if (job != first_job) state.SkipWithError("a job differs from the first one");
        ours_ran = true;
    };
    auto render_theirs = [&] {
        // Ghostscript's own start (an empty job) is taken off one of its
        // figures, as the program's start is not on ours.
        double s0 = children_cpu();
        if (std::system(start_cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed on an empty job");
        double start = children_cpu() - s0;
        double c0 = children_cpu();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed");
        double whole = children_cpu() - c0;
        theirs_whole.push_back(whole);
        theirs.push_back(std::max(whole - start, 1e-9));
        their_pages = count_lines(pages_log, "PAGE");
        if (our_pages != kScenes || their_pages != our_pages) {
            std::fprintf(stderr, "pages: the job has %d, Ghostscript rendered %d, the presentation %d\n", our_pages,
                         their_pages, kScenes);
            state.SkipWithError("the two sides' pages disagree");
        }
    };
    double load_before[3] = {0, 0, 0};
    getloadavg(load_before, 3);
    for (auto _ : state) {
        // Ghostscript renders the job ours wrote: the first round prints
        // first, later rounds alternate.
        if (!ours_ran || round % 2 == 0) {
            print_ours();
            render_theirs();
        } else {
            render_theirs();
            print_ours();
        }
        round++;
    }
    // What the print holds once it is over, apart from the free memory the
    // C library keeps for later allocations: one more print, untimed, with
    // the allocator's free pages handed back before and after it.
    if (Presentation* p = open_as_the_user_does(d.file)) {
        malloc_trim(0);
        const long before = status_kb("RssAnon");
        export_as_the_menu_does(p, path);
        glx_EventProcessPending();
        malloc_trim(0);
        if (before > 0) state.counters["kept in use MiB"] = double(status_kb("RssAnon") - before) / 1024.0;
        app_DestroyPresentation(p);
        glx_EventProcessPending();
    }
    state.counters["pages"] = our_pages;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["MB"] = double(bytes) / 1e6;
    // The memory the print adds at its peak, against the job's size (the
    // highest of the rounds), and what it holds after it (the median).
    if (!peaks.empty()) {
        double top = *std::max_element(peaks.begin(), peaks.end());
        state.counters["peak+ MiB"] = top;
        state.counters["peak/job"] = top * 1048576.0 / std::max(double(bytes), 1.0);
    }
    if (!kept.empty()) state.counters["kept MiB"] = median(kept);
    if (!kept_file.empty()) state.counters["file pages read MiB"] = median(kept_file);
    state.counters["pictures decoded"] = decoded;
    state.counters["pictures held"] = held;
    state.counters["print s"] = median(ours);
    state.counters["print page faults"] = median(faults);
    state.counters["print wall s"] = median(ours_wall);
    state.counters["gs 72dpi s"] = median(theirs);
    state.counters["gs whole s"] = median(theirs_whole);
    state.counters["print/gs"] = median(ours) / std::max(median(theirs), 1e-9);
    state.counters["print/gs whole"] = median(ours) / std::max(median(theirs_whole), 1e-9);
    state.counters["load"] = load[0];
    state.counters["load before"] = load_before[0];
}
const int kLoad = (bench::record_load(), 0);

BENCHMARK(BM_PrintAndGhostscriptInTurn)->Unit(benchmark::kMillisecond)->Iterations(7);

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
