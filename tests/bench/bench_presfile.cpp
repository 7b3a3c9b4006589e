// bench_presfile.cpp - writing and reading presentation files of 50, 500
// and (with KV_BENCH_LARGE=1) 5,000 scenes, side by side with plain copies
// of the same bytes in the same run: a `dd`-like write (fwrite of the
// file's bytes, flushed) and a `cat`-like read (fread in 64 KB blocks).
//
// Every scene has a title and a subtitle with mixed character attributes,
// a bullet chart of three bullets and a drawing with objects of every kind
// that owns its own texts (paths, a copied path, a rounded rectangle, a
// circle, an image frame, a text, a group and a chart).
//
// Each case runs the file's side and the plain copy in turn, KV_BENCH_RUNS
// times (default 7), in processor time (the process's, the kernel's work
// for its writes included); the benchmark's time is the file side's
// median.  Every write must give the same bytes as the first.  The
// counters:
//   x_dd / x_cat   the file's median time divided by the plain copy's
//   first_ms       the process's first write (it pays for code and tables
//                  met for the first time), one run
//   x_dd_first     that first write against the first plain copy
//   MB_per_s       the file's speed (median)
//   mem_per_disk   heap bytes a read scene holds, divided by its bytes on disk
//   disk_per_scene bytes on disk per scene
// Only measurement: nothing here changes how files are written.
#include <benchmark/benchmark.h>
#include "core/dbg.h"
#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "kit/glx_color.h"
#include "../document/pres_corpus.h"
#include "tests/bench/bench_turns.h"

namespace {

// Processor time of the process (its threads and the kernel's work for it).
struct Clock {
    using time_point = double;
    static double now() { return bench::cpu_seconds(); }
};
double seconds_since(double t0) { return Clock::now() - t0; }

std::string scratch(const std::string& name) {
    const char* d = getenv("KV_BENCH_DIR");
    return std::string(d ? d : "/tmp") + "/kv-bench-" + std::to_string(getpid()) + "-" + name;
}

TextRecord* text_of(const char* s) {
    TextRecord* t = txt_New();
    GlxChar* k = glx_StringFromNative(s);
    txt_InsertString(t, 0, k, 0, 2);
    glx_StringFree(k);
    return t;
}

PathRecord* line(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
    return p;
}

void every_kind(Vrect* v, int i) {
    ObjectManager* m = v->obm;
    DrawObject* path = ob_path_New(line(1, 2, 30 + float(i % 7), 40), nullptr, m);
    corpus::Add(v, path);
    corpus::Add(v, ob_Copy(path));
    corpus::Add(v, ob_rf_New(10, 10, 80, 40, 6, nullptr, m));
    corpus::Add(v, ob_circ_New(50, 60, 20, 1, 0.5f, 2.0f, 1, nullptr, m));
    float origin[2] = {3, 4};
    corpus::Add(v, ob_image_New(nullptr, origin, corpus::Box(3, 4, 103, 54), 1, nullptr, m));
    corpus::Add(v, ob_doc_New(text_of("A text of the drawing, with a few words in it"), origin, corpus::Box(0, 0, 200, 50), nullptr, m));
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, m));
    ll2_append(members, ob_path_New(line(0, 0, 9, 9), nullptr, m));
    DrawObject* g = ob_group_New(members, nullptr, m);
    for (Ll2Node* n = members->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
    corpus::Add(v, g);
    corpus::Add(v, ob_chart_New(ll2_create(), nullptr, m, nullptr));
}

corpus::SharedManager build(int scenes) {
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    return corpus::BuildShared(scenes, [&](Presentation* p, Scene* s, int i, ObjectManager*) {
        corpus::Put(s->title, "Results of quarter " + std::to_string(i + 1));
        corpus::Put(s->subtitle, "Numbers, plans and the people behind them");
        txt_SetColor(s->title, &red, 0, 7, 0);
        txt_SetUnderline(s->title, 1, 0, 7, 0);
        txt_SetSize(s->title, 48, 8, 7, 0);
        SceneChart* c = pres_ChartNew(CHART_BULLETS, 0);
        AddChartToSlide(p, c, s, nullptr, 0);
        Bullet* after = nullptr;
        for (const char* item : {"First point of the scene", "Second point", "A detail of the second point"}) {
            Bullet* bu = pres_BulletNew(after && item[0] == 'A' ? 1 : 0);
            corpus::Put(bu->text, item);
            pres_InsertBullet(p, bu, c, after, 0);
            after = bu;
        }
        every_kind(s->drawing, i);
    });
}

std::vector<char> file_bytes(const std::string& path) {
    std::vector<char> v;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return v;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    v.resize(size > 0 ? size_t(size) : 0);
    v.resize(fread(v.data(), 1, v.size(), f));
    fclose(f);
    return v;
}

// The plain copies of the same bytes.
double dd_seconds(const std::vector<char>& bytes, const std::string& path) {
    auto t0 = Clock::now();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fflush(f);
    fclose(f);
    return seconds_since(t0);
}

double cat_seconds(const std::string& path) {
    auto t0 = Clock::now();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    static char buf[65536];
    size_t n, sum = 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) sum += n;
    fclose(f);
    benchmark::DoNotOptimize(sum);
    return seconds_since(t0);
}

// Writes p to a new file at path; *secs is the write's time, flushed.
int write_timed(const std::string& path, Presentation* p, double* secs) {
    FILE* f = fopen(path.c_str(), "wb+");
    if (!f) return -1;
    auto t0 = Clock::now();
    int st = pres_WriteFile(f, p, nullptr);
    fflush(f);
    *secs = seconds_since(t0);
    fclose(f);
    return st;
}

void run(benchmark::State& state, bool read, int scenes) {
    // The serialiser's trace is on until the program's start-up turns it
    // off: a measured road must not print every chunk it writes.
    dbg_trace_off();
    static bool inited = dr_Init() == 0;
    if (!inited) {
        state.SkipWithError("drawings could not be set up");
        return;
    }
    corpus::SharedManager b = build(scenes);
    std::string path = scratch("pres.bin"), copy = scratch("copy.bin");
    const int runs = bench::turns_wanted(7);
    for (auto _ : state) {
        double first = 0;
        if (write_timed(path, b.p, &first) != 0) {
            state.SkipWithError(("write failed: " + std::string(pres_LastError())).c_str());
            break;
        }
        const std::vector<char> bytes = file_bytes(path);
        double first_ref = dd_seconds(bytes, copy);
        state.counters["first_ms"] = first * 1e3;
        state.counters["x_dd_first"] = first_ref > 0 ? first / first_ref : 0;
        bool failed = false, same = true;
        double held = 0;
        bench::Turns t = bench::in_turn_timed(
            runs,
            [&] {
                double secs = 0;
                if (!read) {
                    remove(path.c_str());
                    if (write_timed(path, b.p, &secs) != 0) failed = true;
                    same = same && file_bytes(path) == bytes;
                    return secs;
                }
                struct mallinfo2 before = mallinfo2();
                FILE* f = fopen(path.c_str(), "rb");
                double t0 = Clock::now();
                Presentation* q = f ? pres_ReadFile(f, nullptr) : nullptr;
                secs = seconds_since(t0);
                if (f) fclose(f);
                struct mallinfo2 after = mallinfo2();
                if (!q) {
                    failed = true;
                    return secs;
                }
                // Small chunks and the large ones malloc maps on their own.
                held = double(after.uordblks) + double(after.hblkhd) - double(before.uordblks) - double(before.hblkhd);
                pres_Destroy(q);
                return secs;
            },
            [&] {
                if (read) return cat_seconds(path);
                remove(copy.c_str());
                return dd_seconds(bytes, copy);
            });
        if (failed) {
            state.SkipWithError((std::string(read ? "read" : "write") + " failed: " + pres_LastError()).c_str());
            break;
        }
        if (!same) {
            state.SkipWithError("a write gave other bytes than the first");
            break;
        }
        state.SetIterationTime(t.median_a());
        state.counters["ours_ms"] = t.median_a() * 1e3;
        state.counters[read ? "cat_ms" : "dd_ms"] = t.median_b() * 1e3;
        state.counters[read ? "x_cat" : "x_dd"] = t.ratio();
        state.counters["MB_per_s"] = double(bytes.size()) / t.median_a() / 1e6;
        state.counters["disk_per_scene"] = double(bytes.size()) / scenes;
        if (read) {
            state.counters["mem_per_disk"] = held / double(bytes.size());
            state.counters["mem_per_scene"] = held / scenes;
        }
    }
    remove(path.c_str());
    remove(copy.c_str());
    corpus::DestroyShared(b);
}

const int kRegistered = [] {
    bench::record_load();
    bool large = getenv("KV_BENCH_LARGE") && *getenv("KV_BENCH_LARGE") == '1';
    std::vector<int> sizes = {50, 500};
    if (large) sizes.push_back(5000);
    for (bool read : {false, true})
        for (int n : sizes) {
            std::string name = std::string(read ? "read" : "write") + "/scenes:" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, read, n); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    return 0;
}();

}  // namespace
