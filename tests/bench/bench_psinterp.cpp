// Benchmark: importing EPS files of real producers (graphviz, gnuplot pm3d
// surfaces) of 1,000 to 80,000 shapes, against Ghostscript interpreting
// the same files (gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage), in
// processor time: ours the import's in this process, Ghostscript's the
// whole child's (user and system, from wait4).  Each turn runs the import,
// Ghostscript on the file and Ghostscript on an empty EPS file (its
// start-up and ending), the import first in every other turn,
// `KV_BENCH_RUNS` turns (default 5).  Counters, medians in milliseconds:
// gs_median_ms with Ghostscript's start-up, gs_interp_ms without it (each
// turn's file less that turn's empty file), gs_empty_cpu_ms; ours_over_gs
// and ours_over_gs_interp, the ratios of Ghostscript's medians to ours
// (above 1: the import is faster).  The goal is on the interpretation:
// ours_over_gs_interp at least 1.
// Both sides must finish every file: the import without an error and with
// shapes, Ghostscript with status 0.  The load is printed at the start and
// end.
// The files are made at start-up (`KV_BENCH_FILES`, colon-separated, names
// one's own instead); `KV_BENCH_LARGE=1` adds the 40,000 and 80,000-shape
// cases.  A missing tool leaves its files out; a missing
// prologue resource ends the program with an error.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "drawing/vr_vrect.h"
#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"
#include "resource/res.h"
#include "tests/bench/bench_turns.h"

namespace {
std::string g_dir;
std::string g_empty;          // the empty EPS file for Ghostscript's start-up

bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool is_dir(const std::string& d) { return access((d + "/dorozede.vr").c_str(), R_OK) == 0; }

// The compiled resources: KV_LOCALE_DIR, else locale/C beside the program
// (the build folder, as the README runs it), else two folders up.
std::string locale_dir() {
    if (const char* d = std::getenv("KV_LOCALE_DIR")) return std::string(d) + (is_dir(d) ? "" : "/C");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "locale/C";
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    for (const char* rel : {"/locale/C", "/../../locale/C"})
        if (is_dir(dir + rel)) return dir + rel;
    return dir + "/locale/C";
}

// KV_BENCH_RUNS as for the other benchmarks (KV_BENCH_REPEAT, its older
// name, still counts).
int repeats() {
    const char* r = std::getenv("KV_BENCH_REPEAT");
    int n = r ? std::atoi(r) : bench::turns_wanted(5);
    return n < 1 ? 1 : n;
}

struct Case {
    std::string file;
    std::string name;
};

std::vector<Case> make_files() {
    std::vector<Case> files;
    const char* base = std::getenv("KV_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/kv_bench_eps_XXXXXX";
    if (!mkdtemp(tmpl.data())) return files;
    g_dir = tmpl;
    g_empty = g_dir + "/empty.eps";
    std::ofstream(g_empty) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EOF\n";
    if (const char* given = std::getenv("KV_BENCH_FILES")) {
        // Files of one's own instead (colon-separated), e.g. to profile.
        std::string list = given;
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            std::string f = list.substr(at, end - at);
            if (!f.empty()) files.push_back({f, f.substr(f.rfind('/') + 1)});
            at = end + 1;
        }
        return files;
    }
    bool large = std::getenv("KV_BENCH_LARGE") != nullptr;
    if (have("dot")) {
        // Trees of filled nodes: about five shapes a node.
        std::vector<int> nodes = {200, 1000, 4000};
        if (large) nodes.push_back(8000);
        for (int n : nodes) {
            std::string src = g_dir + "/graphviz_" + std::to_string(n) + ".dot";
            std::ofstream f(src);
            f << "digraph G { node [style=filled, fillcolor=\"0.6 0.3 1.0\"];\n";
            for (int i = 1; i < n; ++i) f << "  n" << (i - 1) / 3 << " -> n" << i << ";\n";
            f << "}\n";
            f.close();
            std::string out = g_dir + "/graphviz_" + std::to_string(n) + ".eps";
            std::string cmd = "dot -Teps '" + src + "' -o '" + out + "' > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) files.push_back({out, "graphviz_" + std::to_string(n) + "_nodes"});
        }
    }
    if (have("gnuplot")) {
        // pm3d surfaces: about 2 (n - 1)^2 shapes.
        std::vector<int> samples = {23, 51, 101};
        if (large) samples.insert(samples.end(), {142, 200});
        for (int n : samples) {
            std::string out = g_dir + "/pm3d_" + std::to_string(n) + ".eps";
            std::string cmd = "gnuplot -e \"set terminal postscript eps color solid; set output '" + out +
                              "'; set pm3d; unset surface; set isosamples " + std::to_string(n) + "; set samples " +
                              std::to_string(n) + "; splot sin(x)*cos(y)\" > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) files.push_back({out, "gnuplot_pm3d_" + std::to_string(n)});
        }
    }
    return files;
}

double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Ghostscript's processor time (user and system) for the file, in ms;
// *ok is cleared when it does not end with status 0.  Started with
// posix_spawn, not fork: a fork of this process would mark every page of
// its heap copy-on-write, and the import timed next would pay a page fault
// for each page it writes (the allocator touches every freed block once),
// a cost of the measuring, not of the import.
double run_gs(const std::string& file, bool* ok = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", file.c_str(), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, "gs", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        if (ok) *ok = false;
        return 0;
    }
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) *ok = false;
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-3;
}


void BM_ImportVsGhostscript(benchmark::State& state, Case c) {
    const float base[6] = {1, 0, 0, -1, 0, 792};
    const int n = repeats();
    bool gs = have("gs");
    std::vector<double> ours, theirs, empty, interp;
    size_t shapes = 0;
    int error = 0;
    bool finished = true, gs_ok = true;
    auto import = [&] {
        double t0 = cpu_ms();
        Ll2List* list = psi_ImportFile(c.file.c_str(), base, &error);
        shapes = list ? size_t(list->count) : 0;
        if (!list || error != 0 || shapes == 0) finished = false;
        // Ghostscript's time includes its exit, which frees all it made:
        // ours includes releasing the shapes too.
        psi_DiscardObjects(list);
        ours.push_back(cpu_ms() - t0);
    };
    auto ghostscript = [&] {
        const double t = run_gs(c.file, &gs_ok), e = run_gs(g_empty, &gs_ok);
        theirs.push_back(t);
        empty.push_back(e);
        interp.push_back(t - e);
    };
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            if (i % 2 == 0) import();
            if (gs) ghostscript();
            if (i % 2 == 1) import();
        }
    }
    const double om = bench::median_of(ours);
    state.counters["shapes"] = double(shapes);
    state.counters["error"] = error;
    state.counters["ours_median_ms"] = om;
    if (!finished) state.SkipWithError("the import did not finish the file");
    if (!gs_ok) state.SkipWithError("Ghostscript did not finish the file");
    if (gs) {
        const double gm = bench::median_of(theirs), gi = bench::median_of(interp);
        state.counters["gs_median_ms"] = gm;
        state.counters["gs_interp_ms"] = gi;
        state.counters["gs_empty_cpu_ms"] = bench::median_of(empty);
        state.counters["ours_over_gs"] = om > 0 ? gm / om : 0;
        state.counters["ours_over_gs_interp"] = om > 0 ? gi / om : 0;
    }
}

struct Registrar {
    Registrar() {
        bench::record_load();
        dr_Init();
        res_init();
        psi_Init(+[]() -> const char* {
            static std::string dir = locale_dir();
            return dir.c_str();
        });
        if (psi_Start(nullptr) != 0) {
            std::fprintf(stderr, "bench_psinterp: the prologue (dorozede.vr) was not found in %s\n",
                         locale_dir().c_str());
            std::exit(1);
        }
        std::vector<Case> files = make_files();
        if (files.empty()) std::fprintf(stderr, "bench_psinterp: neither gnuplot nor dot is installed\n");
        for (const Case& c : files)
            benchmark::RegisterBenchmark(("import_vs_gs/" + c.name).c_str(), BM_ImportVsGhostscript, c)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
} g_registrar;
}  // namespace
