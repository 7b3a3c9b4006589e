// bench_qxdr.cpp - speed of the serialiser against memcpy of the same bytes.
//
// Each case encodes into, or decodes from, a file in memory (the stream's
// stdio buffer over a memory file), and the reference copies the same number
// of bytes with memcpy in the same run.  The "ratio" counter is the
// serialiser's bytes per second over memcpy's: the goals are a quarter for
// arrays of integers and floats and a twentieth for strings and nested
// records.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include "core/dbg.h"
#include "core/qxdr.h"

namespace {

// A memory file big enough for one pass of any case.
struct MemFile {
    std::vector<char> buf;
    FILE* f = nullptr;
    explicit MemFile(size_t n) : buf(n) { f = fmemopen(buf.data(), buf.size(), "w+"); }
    ~MemFile() { std::fclose(f); }
};

// memcpy's bytes per second over a buffer of n bytes, measured once.
double memcpy_rate(size_t n) {
    std::vector<char> a(n, 1), b(n);
    auto t0 = std::chrono::steady_clock::now();
    int reps = 0;
    double secs = 0;
    do {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        ++reps;
        secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (secs < 0.05);
    return (double)n * reps / secs;
}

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

// One pass of a case: encode when decode is false, else decode what an
// encode pass wrote (the decode pass also frees what it made).
template <class Fn>
void run(benchmark::State& state, bool decode, Fn&& fn) {
    MemFile m(64u << 20);
    size_t bytes = 0;
    if (decode) {
        QxdrStream* s = qxdr_create(QXDR_ENCODE, m.f);
        fn(s, false);
        qxdr_destroy(s);
        bytes = (size_t)std::ftell(m.f);
    }
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::rewind(m.f);
        QxdrStream* s = qxdr_create(decode ? QXDR_DECODE : QXDR_ENCODE, m.f);
        if (fn(s, decode) != 0) state.SkipWithError("coder failed");
        if (!decode) bytes = (size_t)std::ftell(m.f);
        qxdr_destroy(s);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double rate = secs > 0 ? (double)bytes * (double)state.iterations() / secs : 0;
    double ref = memcpy_rate(bytes);
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
    state.counters["memcpy_MBps"] = ref / 1e6;
    state.counters["ratio"] = rate / ref;   // serialiser over memcpy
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
BENCHMARK(IntArray)->Arg(0)->Arg(1)->ArgName("decode");

void FloatVector(benchmark::State& state) {
    dbg_trace_off();
    std::vector<float> src(kInts), dst(kInts);
    for (uint32_t i = 0; i < kInts; ++i) src[i] = (float)i * 0.37f;
    run(state, state.range(0) != 0, [&](QxdrStream* s, bool decode) {
        return qxdr_vector(s, decode ? dst.data() : src.data(), kInts, 4, (QxdrCoder)qxdr_float);
    });
}
BENCHMARK(FloatVector)->Arg(0)->Arg(1)->ArgName("decode");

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
BENCHMARK(Strings)->Arg(0)->Arg(1)->ArgName("decode");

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
BENCHMARK(NestedRecords)->Arg(0)->Arg(1)->ArgName("decode");

}  // namespace
