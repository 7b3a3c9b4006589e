// bench_presroads.cpp - presentation files of 50, 500 and 5,000 scenes
// (texts, bullet charts and drawings of every kind on every scene) written
// to and read from a file on the temporary folder's disk, with plain
// write(2) and read(2) of the same bytes in 1 MiB blocks (what dd and cat
// do) in the same run.  Counters: "ratio" is the presentation road's bytes
// per second over the plain copy's; "mem_per_disk" is the heap a read
// presentation holds over its size on disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "../document/pres_corpus.h"
#include <algorithm>
#include "core/dbg.h"

namespace {

std::string TempPath(const char* name) {
    const char* d = std::getenv("TMPDIR");
    return std::string(d && *d ? d : "/tmp") + "/" + name + std::to_string(::getpid());
}

void Init() {
    static bool done = false;
    if (!done) {
        dbg_trace_off();   // the program turns tracing off first too
        dr_Init();
        done = true;
    }
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Plain copy: write (sync false) or read the same number of bytes in 1 MiB blocks.
double PlainRate(const std::string& path, size_t bytes, bool write) {
    std::vector<char> buf(1 << 20, 'x');
    auto t0 = std::chrono::steady_clock::now();
    int reps = 0;
    do {
        int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : ::open(path.c_str(), O_RDONLY);
        size_t done = 0;
        while (done < bytes) {
            size_t n = std::min(buf.size(), bytes - done);
            ssize_t k = write ? ::write(fd, buf.data(), n) : ::read(fd, buf.data(), n);
            if (k <= 0) break;
            done += size_t(k);
        }
        ::close(fd);
        ++reps;
    } while (Seconds(t0) < 0.2);
    return double(bytes) * reps / Seconds(t0);
}

void BM_PresWrite(benchmark::State& state) {
    Init();
    int scenes = int(state.range(0));
    Presentation* p = corpus::Build(scenes, 42);
    std::string path = TempPath("kvbenchw");
    uint32_t bytes = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb+");
        if (pres_WriteFile(f, p, &bytes) != 0) state.SkipWithError("write failed");
        std::fclose(f);
    }
    long size = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::vector<unsigned char> all;
        unsigned char b[65536];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) all.insert(all.end(), b, b + n);
        std::fclose(f);
        size = long(all.size());
        // The file's fingerprint: the same for every version of the writer.
        std::fprintf(stderr, "%d scenes: %ld bytes, FNV-1a %016llx\n", scenes, size,
                     (unsigned long long)corpus::Hash(all.data(), all.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    double mine = double(size) * double(state.iterations());
    state.counters["bytes"] = double(size);
    state.counters["rate_MBps"] = benchmark::Counter(mine / 1e6, benchmark::Counter::kIsRate);
    double plain = PlainRate(path + "p", size_t(size), true);
    state.counters["dd_MBps"] = plain / 1e6;
    ::unlink((path + "p").c_str());
    ::unlink(path.c_str());
    corpus::DestroyCorpus(p);
}

// Heap bytes in use: small chunks and the large ones malloc maps on their
// own (which uordblks alone leaves out).
double HeapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks) + double(mi.hblkhd);
}

void BM_PresRead(benchmark::State& state) {
    Init();
    int scenes = int(state.range(0));
    Presentation* p = corpus::Build(scenes, 42);
    std::string path = TempPath("kvbenchr");
    FILE* f = std::fopen(path.c_str(), "wb+");
    pres_WriteFile(f, p, nullptr);
    long size = std::ftell(f);
    std::fclose(f);
    corpus::DestroyCorpus(p);
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double before = HeapInUse();
        state.ResumeTiming();
        FILE* g = std::fopen(path.c_str(), "rb");
        Presentation* q = pres_ReadFile(g, nullptr);
        std::fclose(g);
        if (!q) {
            state.SkipWithError("read failed");
            break;
        }
        state.PauseTiming();
        heap = HeapInUse() - before;
        corpus::DestroyCorpus(q);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["bytes"] = double(size);
    state.counters["rate_MBps"] = benchmark::Counter(double(size) * double(state.iterations()) / 1e6,
                                                     benchmark::Counter::kIsRate);
    state.counters["cat_MBps"] = PlainRate(path, size_t(size), false) / 1e6;
    state.counters["mem_per_disk"] = heap / double(size);
    ::unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_PresWrite)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresRead)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
