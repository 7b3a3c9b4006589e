// bench_datasheet - recalculation of a full datasheet of chained formulas
// (470 columns by 1024 rows: each cell adds 1 to the cell above it, the
// first row to the cell left of it), and the same sheet recalculated by
// Gnumeric's ssconvert in the same run.  Reports cells per second of both
// and their ratio (datasheet over ssconvert).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <ctime>
#include <unistd.h>
#include "chart/datasheet/datasheet.h"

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

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

// Building the same sheet: every formula parsed from its text and put in
// its cell, then the whole sheet freed (untimed).  Set against one
// recalculation of the sheet, in processor time, in the same run.
void BM_DatasheetBuild(benchmark::State& state) {
    int columns = (int)state.range(0), rows = 1024;
    double build_cpu = 0, recalc_cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        CellStore* s = build(columns, rows);
        double t1 = cpu_seconds();
        ds_SheetRecalc(s);
        double t2 = cpu_seconds();
        state.PauseTiming();
        build_cpu += t1 - t0;
        recalc_cpu += t2 - t1;
        ++runs;
        ds_SheetFree(s);
        state.ResumeTiming();
    }
    state.counters["build s"] = build_cpu / std::max(runs, 1);
    state.counters["recalc s"] = recalc_cpu / std::max(runs, 1);
    state.counters["build/recalc"] = build_cpu / std::max(recalc_cpu, 1e-9);
}

// Side by side in one run: one datasheet recalculation and one ssconvert
// recalculation of the same sheet (ssconvert's time includes reading and
// writing its CSV files and starting the program, which it cannot do
// without); the ratio is the datasheet's cells per second over ssconvert's.
void BM_SideBySideWithSsconvert(benchmark::State& state) {
    if (access("/usr/bin/ssconvert", X_OK) != 0) {
        state.SkipWithError("ssconvert is not installed (Debian's gnumeric)");
        return;
    }
    int columns = (int)state.range(0), rows = 1024;
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp ? tmp : "/tmp";
    std::string in = dir + "/bench_sheet.csv", out = dir + "/bench_sheet.out.csv";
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
    std::string cmd = "ssconvert --recalc '" + in + "' '" + out + "' >/dev/null 2>&1";
    CellStore* s = build(columns, rows);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ds_SheetRecalc(s);
        ours = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("ssconvert failed");
            break;
        }
        theirs = seconds_since(t0);
    }
    double cells = (double)columns * rows;
    state.counters["datasheet cells/s"] = cells / std::max(ours, 1e-9);
    state.counters["ssconvert cells/s"] = cells / std::max(theirs, 1e-9);
    state.counters["ratio"] = theirs / std::max(ours, 1e-9);
    ds_SheetFree(s);
    remove(in.c_str());
    remove(out.c_str());
}

BENCHMARK(BM_DatasheetRecalc)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasheetBuild)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySideWithSsconvert)->Arg(47)->Arg(470)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
