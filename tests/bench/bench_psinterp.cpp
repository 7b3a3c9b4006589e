// Benchmark: importing EPS files made by common plotting and diagram tools
// (gnuplot, graphviz), side by side with Ghostscript interpreting the same
// files (gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage).  The files are
// generated at start-up; a tool that is missing leaves its files out.
// Counters: files_per_second for both, and for Ghostscript its ratio to
// the import (ours_over_gs above 1: the import is faster).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "drawing/vr_vrect.h"
#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"
#include "resource/res.h"

namespace {
std::string g_dir;
std::map<std::string, double> g_ours_rate;

bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string locale_dir() {
    if (const char* d = std::getenv("KV_LOCALE_DIR")) return d;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "locale/C";
    exe[n] = 0;
    std::string path(exe);
    path = path.substr(0, path.rfind('/'));   // tests/bench
    return path + "/../../locale/C";
}

// Writes the inputs of the tools and runs them; the EPS files made.
std::vector<std::string> make_files() {
    std::vector<std::string> files;
    char tmpl[] = "/tmp/kv_bench_eps_XXXXXX";
    if (!mkdtemp(tmpl)) return files;
    g_dir = tmpl;
    if (have("gnuplot")) {
        struct Plot {
            const char* name;
            const char* script;
        } plots[] = {
            {"gnuplot_lines", "plot sin(x) title 'sin', cos(x) title 'cos', x/10 with linespoints"},
            {"gnuplot_surface", "set isosamples 40; set hidden3d; splot sin(x)*cos(y)"},
            {"gnuplot_boxes", "set style fill solid 0.5; set boxwidth 0.8; plot '+' using 1:(sin(\\$1)+1.5) with boxes"},
            {"gnuplot_points", "set samples 2000; plot '+' using 1:(sin(\\$1*7)) with points pt 7"},
        };
        for (const Plot& p : plots) {
            std::string out = g_dir + "/" + p.name + ".eps";
            std::string cmd = "gnuplot -e \"set terminal postscript eps color solid; set output '" + out + "'; " +
                              p.script + "\" > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) files.push_back(out);
        }
    }
    if (have("dot")) {
        struct Graph {
            const char* name;
            int nodes;
        } graphs[] = {{"graphviz_small", 12}, {"graphviz_large", 120}};
        for (const Graph& g : graphs) {
            std::string src = g_dir + "/" + g.name + ".dot";
            std::ofstream f(src);
            f << "digraph G { node [style=filled, fillcolor=\"0.6 0.3 1.0\"];\n";
            for (int i = 1; i < g.nodes; ++i) f << "  n" << (i * 7) % (i + 1) << " -> n" << i << ";\n";
            f << "}\n";
            f.close();
            std::string out = g_dir + "/" + g.name + ".eps";
            std::string cmd = "dot -Teps '" + src + "' -o '" + out + "' > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) files.push_back(out);
        }
    }
    return files;
}

int run_gs(const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("gs", "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", file.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void BM_Import(benchmark::State& state, std::string file) {
    const float base[6] = {1, 0, 0, -1, 0, 792};
    size_t shapes = 0;
    for (auto _ : state) {
        int error = 0;
        Ll2List* list = psi_ImportFile(file.c_str(), base, &error);
        shapes = list ? size_t(list->count) : 0;
        psi_DiscardObjects(list);
    }
    state.counters["shapes"] = double(shapes);
    state.counters["files_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    auto t0 = std::chrono::steady_clock::now();
    int error = 0;
    psi_DiscardObjects(psi_ImportFile(file.c_str(), base, &error));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_ours_rate[file] = secs > 0 ? 1.0 / secs : 0;
}

void BM_Ghostscript(benchmark::State& state, std::string file) {
    for (auto _ : state) run_gs(file);
    state.counters["files_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    auto t0 = std::chrono::steady_clock::now();
    run_gs(file);
    double gs_rate = 1.0 / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (g_ours_rate.count(file) && gs_rate > 0) state.counters["ours_over_gs"] = g_ours_rate[file] / gs_rate;
}

struct Registrar {
    Registrar() {
        dr_Init();
        res_init();
        psi_Init(+[]() -> const char* {
            static std::string dir = locale_dir();
            return dir.c_str();
        });
        if (psi_Start(nullptr) != 0) {
            std::fprintf(stderr, "bench_psinterp: the prologue (dorozede.vr) was not found\n");
            return;
        }
        std::vector<std::string> files = make_files();
        if (files.empty()) std::fprintf(stderr, "bench_psinterp: neither gnuplot nor dot is installed\n");
        bool gs = have("gs");
        for (const std::string& f : files) {
            std::string name = f.substr(f.rfind('/') + 1);
            benchmark::RegisterBenchmark(("import/" + name).c_str(), BM_Import, f)->Unit(benchmark::kMillisecond)->UseRealTime();
            if (gs)
                benchmark::RegisterBenchmark(("ghostscript/" + name).c_str(), BM_Ghostscript, f)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    }
} g_registrar;
}  // namespace
