// bench_datasheet - recalculation of a full datasheet of chained formulas
// (470 columns by 1024 rows: each cell adds 1 to the cell above it, the
// first row to the cell left of it), and the same sheet recalculated by
// Gnumeric's ssconvert in the same run, like for like: each side reads the
// sheet's formulas from the same CSV file, recalculates, and writes the
// values to a CSV file (ours not counting the sheet's freeing, as the
// child ends instead), in processor time (ours in this process,
// ssconvert's the whole child's, its start included, from wait4), the two
// in turn, medians of KV_BENCH_RUNS runs (default 3).  Reports cells per
// second of both and their ratio (datasheet over ssconvert); the two
// outputs' last rows must agree.  BM_DatasheetBuild sets building the
// sheet against its recalculation, the two in turn in every iteration,
// medians of processor time.  The load is printed at the start and end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <fcntl.h>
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
// handed back (freed after the timing: ssconvert's side ends its process
// instead of freeing).  Null on failure.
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
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            double t0 = cpu_seconds();
            CellStore* sheet = read_recalc_write(in, ours_out);
            ours.push_back(cpu_seconds() - t0);
            if (!sheet) {
                state.SkipWithError("the datasheet's side failed");
                break;
            }
            ds_SheetFree(sheet);
            pid_t pid = fork();
            if (pid == 0) {
                int devnull = open("/dev/null", O_WRONLY);
                if (devnull >= 0) {
                    dup2(devnull, 1);
                    dup2(devnull, 2);
                }
                execl("/usr/bin/ssconvert", "ssconvert", "--recalc", in.c_str(), out.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            struct rusage use {};
            if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("ssconvert failed");
                break;
            }
            theirs.push_back(double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                             double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6);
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
    const double cells = (double)columns * rows, o = median_of(ours), t = median_of(theirs);
    state.counters["datasheet cells/s"] = cells / std::max(o, 1e-9);
    state.counters["ssconvert cells/s"] = cells / std::max(t, 1e-9);
    state.counters["ratio"] = t / std::max(o, 1e-9);
    const bool same = !last_row(ours_out).empty() && last_row(out) == last_row(ours_out);
    state.counters["same_values"] = same ? 1 : 0;
    if (!same) state.SkipWithError("the two sides wrote other values");
    remove(in.c_str());
    remove(out.c_str());
    remove(ours_out.c_str());
}

const int kLoad = (bench::record_load(), 0);

BENCHMARK(BM_DatasheetRecalc)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasheetBuild)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SideBySideWithSsconvert)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
