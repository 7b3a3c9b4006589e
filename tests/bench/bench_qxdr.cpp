// bench_qxdr.cpp - speed of the serialiser against memcpy of the same bytes.
//
// Each case encodes into, or decodes from, a file in memory (the stream's
// stdio buffer over a memory file), and the reference copies the same number
// of bytes with memcpy.  The two run in turn, KV_BENCH_RUNS times each
// (default 9), each run a batch of passes of about 20 ms, in processor time;
// the "ratio" counter is the serialiser's median bytes per second over
// memcpy's median: the goals are a quarter for arrays of integers and
// floats and a twentieth for strings and nested records.  Every encoding
// pass must write the same bytes as the first, and no pass may fail.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include "core/dbg.h"
#include "core/qxdr.h"
#include "tests/bench/bench_turns.h"

namespace {

// A memory file big enough for one pass of any case.
struct MemFile {
    std::vector<char> buf;
    FILE* f = nullptr;
    explicit MemFile(size_t n) : buf(n) { f = fmemopen(buf.data(), buf.size(), "w+"); }
    ~MemFile() { std::fclose(f); }
};

constexpr uint32_t kInts = 1u << 18;   // 1 MiB of 4-byte values

struct Node {
    int32_t a, b;
    float c;
    char* name;
    Node* next;
};

int code_node(QxdrStream* s, void* v);
int code_node(QxdrStream* s, void* v) {
    Node* n = (Node*)v;
    int r;
    if ((r = qxdr_int(s, &n->a)) || (r = qxdr_int(s, &n->b)) || (r = qxdr_float(s, &n->c))) return r;
    if ((r = qxdr_wrapstring(s, &n->name))) return r;
    return qxdr_reference(s, (void**)&n->next, sizeof(Node), code_node);
}

// How many calls of fn take about 20 ms of processor time.
template <class Fn>
int batch_for(Fn&& fn) {
    int k = 1;
    for (;;) {
        double t0 = bench::cpu_seconds();
        for (int i = 0; i < k; i++) fn();
        double t = bench::cpu_seconds() - t0;
        if (t >= 0.02 || k >= (1 << 20)) return t > 0 ? std::max(1, int(double(k) * 0.02 / t)) : k;
        k *= 2;
    }
}

// A case: encode when decode is false, else decode what an encode pass
// wrote (the decode pass also frees what it made); in turn with memcpy of
// as many bytes.
template <class Fn>
void run(benchmark::State& state, bool decode, Fn&& fn) {
    MemFile m(64u << 20);
    size_t bytes = 0;
    {
        QxdrStream* s = qxdr_create(QXDR_ENCODE, m.f);
        if (fn(s, false) != 0) state.SkipWithError("coder failed");
        qxdr_destroy(s);
        std::fflush(m.f);
        bytes = (size_t)std::ftell(m.f);
    }
    const std::vector<char> first(m.buf.begin(), m.buf.begin() + (long)bytes);
    bool failed = false;
    auto pass = [&] {
        std::rewind(m.f);
        QxdrStream* s = qxdr_create(decode ? QXDR_DECODE : QXDR_ENCODE, m.f);
        if (fn(s, decode) != 0) failed = true;
        if (!decode && (size_t)std::ftell(m.f) != bytes) failed = true;
        qxdr_destroy(s);
    };
    std::vector<char> a(bytes, 1), b(bytes);
    auto copy = [&] {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    };
    const int runs = bench::turns_wanted(9);
    for (auto _ : state) {
        const int kp = batch_for(pass), kc = batch_for(copy);
        bench::Turns t = bench::in_turn(
            runs, [&] { for (int i = 0; i < kp; i++) pass(); }, [&] { for (int i = 0; i < kc; i++) copy(); });
        std::fflush(m.f);
        if (failed || !std::equal(first.begin(), first.end(), m.buf.begin())) {
            state.SkipWithError("a pass failed or wrote other bytes than the first");
            break;
        }
        const double rate = double(bytes) * kp / t.median_a(), ref = double(bytes) * kc / t.median_b();
        state.SetIterationTime(t.median_a() / kp);
        state.counters["MBps"] = rate / 1e6;
        state.counters["memcpy_MBps"] = ref / 1e6;
        state.counters["ratio"] = rate / ref;   // serialiser over memcpy, medians
    }
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
}

void IntArray(benchmark::State& state) {
    dbg_trace_off();
    std::vector<int32_t> src(kInts);
    for (uint32_t i = 0; i < kInts; ++i) src[i] = (int32_t)(i * 2654435761u);
    run(state, state.range(0) != 0, [&](QxdrStream* s, bool decode) {
        void* p = decode ? nullptr : src.data();
        uint32_t n = kInts;
        int r = qxdr_shared_array(s, &p, &n, 0, 4, (QxdrCoder)qxdr_int);
        if (decode && p) {
            s->dir = QXDR_FREE;
            qxdr_shared_array(s, &p, &n, 0, 4, (QxdrCoder)qxdr_int);
        }
        return r;
    });
}
BENCHMARK(IntArray)->Arg(0)->Arg(1)->ArgName("decode")->Iterations(1)->UseManualTime();

void FloatVector(benchmark::State& state) {
    dbg_trace_off();
    std::vector<float> src(kInts), dst(kInts);
    for (uint32_t i = 0; i < kInts; ++i) src[i] = (float)i * 0.37f;
    run(state, state.range(0) != 0, [&](QxdrStream* s, bool decode) {
        return qxdr_vector(s, decode ? dst.data() : src.data(), kInts, 4, (QxdrCoder)qxdr_float);
    });
}
BENCHMARK(FloatVector)->Arg(0)->Arg(1)->ArgName("decode")->Iterations(1)->UseManualTime();

void Strings(benchmark::State& state) {
    dbg_trace_off();
    std::vector<std::string> words;
    for (int i = 0; i < 20000; ++i)
        words.push_back("Scene title number " + std::to_string(i) + (i % 3 ? " with a longer tail of words" : ""));
    std::vector<char*> src, dst(words.size());
    for (auto& w : words) src.push_back(w.data());
    run(state, state.range(0) != 0, [&](QxdrStream* s, bool decode) {
        for (size_t i = 0; i < src.size(); ++i) {
            char** sp = decode ? &dst[i] : &src[i];
            if (decode) *sp = nullptr;
            int r = qxdr_wrapstring(s, sp);
            if (r) return r;
        }
        if (decode) {
            s->dir = QXDR_FREE;
            for (char*& d : dst) qxdr_wrapstring(s, &d);
        }
        return 0;
    });
}
BENCHMARK(Strings)->Arg(0)->Arg(1)->ArgName("decode")->Iterations(1)->UseManualTime();

void NestedRecords(benchmark::State& state) {
    dbg_trace_off();
    // Many short chains of records with names, as drawings hold them.
    constexpr int kChains = 4000, kLen = 8;
    std::vector<Node> nodes(kChains * kLen);
    std::vector<std::string> names;
    for (int i = 0; i < kChains * kLen; ++i) names.push_back("obj" + std::to_string(i));
    for (int c = 0; c < kChains; ++c)
        for (int k = 0; k < kLen; ++k) {
            Node& n = nodes[c * kLen + k];
            n = Node{c, k, (float)k * 1.5f, names[c * kLen + k].data(), k + 1 < kLen ? &nodes[c * kLen + k + 1] : nullptr};
        }
    std::vector<Node*> heads(kChains);
    run(state, state.range(0) != 0, [&](QxdrStream* s, bool decode) {
        for (int c = 0; c < kChains; ++c) {
            void* p = decode ? nullptr : &nodes[c * kLen];
            int r = qxdr_reference(s, &p, sizeof(Node), code_node);
            if (r) return r;
            heads[c] = (Node*)p;
        }
        if (decode) {
            s->dir = QXDR_FREE;
            for (Node*& h : heads) qxdr_reference(s, (void**)&h, sizeof(Node), code_node);
        }
        return 0;
    });
}
BENCHMARK(NestedRecords)->Arg(0)->Arg(1)->ArgName("decode")->Iterations(1)->UseManualTime();

const int kLoad = (bench::record_load(), 0);

}  // namespace
