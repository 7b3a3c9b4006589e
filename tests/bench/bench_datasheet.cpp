// bench_datasheet - recalculation of a full datasheet of chained formulas
// (470 columns by 1024 rows: each cell adds 1 to the cell above it, the
// first row to the cell left of it), and the same sheet recalculated by
// Gnumeric's ssconvert in the same run, like for like: each side is a
// process of its own started with posix_spawn (this program again, for
// ours), reads the sheet's formulas from the same CSV file, recalculates,
// writes the values to a CSV file and ends without freeing the sheet.
// Processor time, the two in turn, medians of KV_BENCH_RUNS runs (default
// 3): each whole child's (user and system, from wait4, its start
// included), and ours also from the read to the written file, timed by the
// child itself.  Reports cells per second of both and their ratios
// (ssconvert's time over ours: `ratio` of the whole processes, `ratio read
// to write` with ours from the read to the written file); the two
// outputs' last rows must agree.
// (Timing ours in this process and freeing the sheet after the timer had
// left the allocator's work of the freeing to the next timed run.)
// BM_DatasheetBuild sets building the sheet against its recalculation, the
// two in turn in every iteration, medians of processor time.  The load is
// printed at the start and end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include "chart/datasheet/datasheet.h"
#include "tests/bench/bench_turns.h"

namespace {

std::string formula(int c, int r) {
    if (c == 1 && r == 1) return "1";
    if (r == 1) return std::string(ds_ColumnName(c - 1)) + "1+1";
    return std::string(ds_ColumnName(c)) + std::to_string(r - 1) + "+1";
}

CellStore* build(int columns, int rows) {
    CellStore* s = ds_SheetNew();
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= rows; ++r) {
            Cell* cell = ds_CellNew();
            cell->content = ds_ParseFormula(formula(c, r).c_str(), c, r);
            ds_CellPut(s, c, r, cell);
        }
    return s;
}

// The datasheet's full recalculation of the sheet, timed by the library.
void BM_DatasheetRecalc(benchmark::State& state) {
    int columns = (int)state.range(0), rows = 1024;
    CellStore* s = build(columns, rows);
    for (auto _ : state) {
        ds_SheetRecalc(s);   // every value is out of date at each new generation
        benchmark::DoNotOptimize(s->generation);
    }
    state.counters["cells/s"] =
        benchmark::Counter((double)columns * rows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["settled"] = (s->status & 1) ? 0 : 1;
    ds_SheetFree(s);
}

using bench::cpu_seconds;

// The datasheet's side of ssconvert's work: the CSV file of formulas read
// into a sheet, recalculated, and its values written as CSV; the sheet is
// handed back (the side's process ends instead of freeing it, as
// ssconvert's does).  Null on failure.
CellStore* read_recalc_write(const std::string& in, const std::string& out) {
    std::ifstream f(in);
    if (!f) return nullptr;
    CellStore* s = ds_SheetNew();
    std::string line, field;
    for (int r = 1; std::getline(f, line) && r <= DS_MAX_ROW; ++r) {
        int c = 1;
        for (size_t at = 0; at <= line.size() && c <= DS_MAX_COLUMN; ++c) {
            size_t end;
            if (at < line.size() && line[at] == '"') {
                end = line.find('"', at + 1);
                if (end == std::string::npos) end = line.size();
                field.assign(line, at + 1, end - at - 1);
                end = std::min(line.size(), end + 1);
            } else {
                end = line.find(',', at);
                if (end == std::string::npos) end = line.size();
                field.assign(line, at, end - at);
            }
            Cell* cell = ds_CellNew();
            cell->content = ds_ParseFormula(field[0] == '=' ? field.c_str() + 1 : field.c_str(), c, r);
            ds_CellPut(s, c, r, cell);
            at = end + 1;
        }
    }
    ds_SheetRecalc(s);
    FILE* o = fopen(out.c_str(), "w");
    if (!o) {
        ds_SheetFree(s);
        return nullptr;
    }
    for (int r = 1; r <= DS_MAX_ROW; ++r) {
        bool any = false;
        for (int c = 1; c <= DS_MAX_COLUMN; ++c) {
            const Cell* cell = ds_CellGet(s, c, r);
            if (!cell) break;
            fputs(c > 1 ? "," : "", o);
            fputs(cell->value ? ds_ValueDisplayText(cell->value, c, r, 0, 0, nullptr) : "", o);
            any = true;
        }
        if (any) fputc('\n', o);
    }
    fclose(o);
    return s;
}

// Building the same sheet: every formula parsed from its text and put in
// its cell, then the whole sheet freed (untimed).  Set against one
// recalculation of the sheet, in processor time, in the same run.
void BM_DatasheetBuild(benchmark::State& state) {
    int columns = (int)state.range(0), rows = 1024;
    std::vector<double> build_cpu, recalc_cpu;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        CellStore* s = build(columns, rows);
        double t1 = cpu_seconds();
        ds_SheetRecalc(s);
        double t2 = cpu_seconds();
        state.PauseTiming();
        build_cpu.push_back(t1 - t0);
        recalc_cpu.push_back(t2 - t1);
        ds_SheetFree(s);
        state.ResumeTiming();
    }
    const double b = bench::median_of(build_cpu), r = bench::median_of(recalc_cpu);
    state.counters["build s"] = b;   // medians
    state.counters["recalc s"] = r;
    state.counters["build/recalc"] = b / std::max(r, 1e-9);
}

using bench::median_of;

// A child started with posix_spawn, its output to /dev/null unless
// `out_fd` is given; its processor time (user and system) in seconds, or
// a negative number when it did not end with status 0.
double run_child(const char* path, const std::vector<std::string>& args, char** env, int out_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else posix_spawn_file_actions_adddup2(&actions, 2, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path, &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    struct rusage use {};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

// Our side's process: this program started again with KV_BENCH_SHEET_SIDE
// set to "<in file>\t<out file>" does the work, writes its processor time
// from the read to the written file on its output, and ends without
// freeing the sheet or starting the benchmarks.
const int kSheetSide = [] {
    const char* job = getenv("KV_BENCH_SHEET_SIDE");
    if (!job) return 0;
    std::string j = job;
    const size_t tab = j.find('\t');
    if (tab == std::string::npos) _exit(2);
    const double t0 = cpu_seconds();
    CellStore* s = read_recalc_write(j.substr(0, tab), j.substr(tab + 1));
    const double t = cpu_seconds() - t0;
    if (!s) _exit(1);
    printf("%.9f\n", t);
    fflush(stdout);
    _exit(0);
}();

// Side by side in one run, the same work on both sides (see the top).
void BM_SideBySideWithSsconvert(benchmark::State& state) {
    if (access("/usr/bin/ssconvert", X_OK) != 0) {
        state.SkipWithError("ssconvert is not installed (Debian's gnumeric)");
        return;
    }
    int columns = (int)state.range(0), rows = 1024;
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp ? tmp : "/tmp";
    const std::string tag = std::to_string(getpid());
    std::string in = dir + "/bench_sheet" + tag + ".csv", out = dir + "/bench_sheet" + tag + ".out.csv",
                ours_out = dir + "/bench_sheet" + tag + ".ours.csv";
    {
        std::ofstream f(in);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                std::string t = formula(c, r);
                f << (c > 1 ? "," : "") << (t == "1" ? t : "\"=" + t + "\"");
            }
            f << "\n";
        }
    }
    const char* runs_text = getenv("KV_BENCH_RUNS");
    const int runs = runs_text && atoi(runs_text) > 0 ? atoi(runs_text) : 3;
    // Our side's environment: this one with the job added.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "KV_BENCH_SHEET_SIDE=", 20) != 0) env_text.push_back(*e);
    env_text.push_back("KV_BENCH_SHEET_SIDE=" + in + "\t" + ours_out);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    const std::string times = dir + "/bench_sheet" + tag + ".time";
    std::vector<double> ours, ours_process, theirs;
    auto our_side = [&] {
        int fd = open(times.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const double whole = fd >= 0 ? run_child(exe, {"bench_datasheet"}, env.data(), fd) : -1;
        if (fd >= 0) close(fd);
        double work = -1;
        if (FILE* f = fopen(times.c_str(), "r")) {
            if (fscanf(f, "%lf", &work) != 1) work = -1;
            fclose(f);
        }
        if (whole < 0 || work < 0) return false;
        ours_process.push_back(whole);
        ours.push_back(work);
        return true;
    };
    auto their_side = [&] {
        const double t = run_child("/usr/bin/ssconvert", {"ssconvert", "--recalc", in, out}, environ);
        if (t < 0) return false;
        theirs.push_back(t);
        return true;
    };
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            // In turn, each side first in every other run.
            const bool ours_first = i % 2 == 0;
            if (!(ours_first ? our_side() : their_side())) {
                state.SkipWithError(ours_first ? "the datasheet's side failed" : "ssconvert failed");
                break;
            }
            if (!(ours_first ? their_side() : our_side())) {
                state.SkipWithError(ours_first ? "ssconvert failed" : "the datasheet's side failed");
                break;
            }
        }
    }
    // Both sides wrote the same values (the last row's, as numbers).
    auto last_row = [&](const std::string& path) {
        std::ifstream f(path);
        std::string line, last;
        while (std::getline(f, line))
            if (!line.empty()) last = line;
        return last;
    };
    const double cells = (double)columns * rows, o = median_of(ours), op = median_of(ours_process),
                 t = median_of(theirs);
    state.counters["datasheet cells/s"] = cells / std::max(o, 1e-9);
    state.counters["ssconvert cells/s"] = cells / std::max(t, 1e-9);
    state.counters["ours ms"] = o * 1e3;
    state.counters["ours process ms"] = op * 1e3;
    state.counters["ssconvert ms"] = t * 1e3;
    state.counters["ratio"] = t / std::max(op, 1e-9);            // whole processes, like for like
    state.counters["ratio read to write"] = t / std::max(o, 1e-9);   // ssconvert's start still in its time
    const bool same = !last_row(ours_out).empty() && last_row(out) == last_row(ours_out);
    state.counters["same_values"] = same ? 1 : 0;
    if (!same) state.SkipWithError("the two sides wrote other values");
    remove(in.c_str());
    remove(out.c_str());
    remove(ours_out.c_str());
    remove(times.c_str());
}

const int kLoad = (bench::record_load(), 0);

BENCHMARK(BM_DatasheetRecalc)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasheetBuild)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SideBySideWithSsconvert)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
