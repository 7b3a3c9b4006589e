// bench_resource.cpp - inserts and lookups of integer values under many keys
// on both resource back ends, against SQLite storing the same keys and
// values in a WITHOUT ROWID table inside one transaction, in the same run.
//
// Each case stores N keys ("k0000001" ...) either in one dictionary or
// spread over a thousand, closes the file, then (for a lookup case) opens
// it again and looks every key up (SQLite's lookups in one read
// transaction, as its inserts are in one).  The three sides (SQLite, the B-tree
// back end, the chunk back end) run in turn, KV_BENCH_RUNS times each
// (default 5), in processor time (the process's, the kernel's work for it
// included); the counters give each side's median and the ratios of the
// medians: btree_x_sqlite, chunk_x_sqlite, chunk_x_btree (below 1: faster).
// The wall clock's medians are given too (wall_*; they include waiting
// for the disk).  Every side's lookups must find every value.
//
// Both sides pay for the same durability: SQLite runs with its default
// synchronous setting, so its COMMIT forces the data to the disk; the
// resource file is forced to the disk once after it is closed.  Each clock
// starts once the empty store exists (the table made, the file created).
//
// The default run: 10,000 and 100,000 keys in one dictionary and spread,
// and a million keys in one dictionary.  KV_BENCH_LARGE=1 adds a million
// keys spread over a thousand dictionaries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "resource/res.h"
#include "tests/bench/bench_turns.h"

namespace {

std::string scratch(const std::string& name) {
    const char* d = getenv("KV_BENCH_DIR");
    return std::string(d ? d : "/tmp") + "/kv-bench-" + std::to_string(getpid()) + "-" + name;
}

std::string key(int i) {
    char b[16];
    snprintf(b, sizeof b, "k%07d", i);
    return b;
}

// Forces a closed file's data to the disk, as SQLite's COMMIT does its own.
void sync_file(const std::string& f) {
    int fd = open(f.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// One side's run: its processor and wall seconds, and the sum of the
// values its lookups found (-1 when it did not look up).
struct Run {
    double cpu = 0, wall = 0;
    long sum = -1;
};

struct Stopwatch {
    double cpu = bench::cpu_seconds(), wall = bench::wall_seconds();
    void into(Run* r) const {
        r->cpu = bench::cpu_seconds() - cpu;
        r->wall = bench::wall_seconds() - wall;
    }
};

enum { INSERT = 0, LOOKUP = 1 };

Run run_sqlite(int op, int n, int dicts) {
    Run r;
    std::string f = scratch("sqlite.db");
    remove(f.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE kv(d INTEGER, k TEXT, v INTEGER, PRIMARY KEY(d, k)) WITHOUT ROWID", nullptr, nullptr, nullptr);
    Stopwatch w;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?, ?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < n; i++) {
        std::string k = key(i);
        sqlite3_bind_int(ins, 1, i % dicts);
        sqlite3_bind_text(ins, 2, k.data(), (int)k.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 3, i);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    w.into(&r);
    if (op == LOOKUP) {
        sqlite3_open(f.c_str(), &db);
        Stopwatch l;
        // One read transaction for all the lookups, as the inserts went in
        // one: else every statement takes and drops the file's lock.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE d = ? AND k = ?", -1, &sel, nullptr);
        long sum = 0;
        for (int i = 0; i < n; i++) {
            std::string k = key(i);
            sqlite3_bind_int(sel, 1, i % dicts);
            sqlite3_bind_text(sel, 2, k.data(), (int)k.size(), SQLITE_TRANSIENT);
            if (sqlite3_step(sel) == SQLITE_ROW) sum += sqlite3_column_int(sel, 0);
            sqlite3_reset(sel);
        }
        sqlite3_finalize(sel);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        l.into(&r);
        r.sum = sum;
    }
    remove(f.c_str());
    return r;
}

Run run_resource(int backend, int op, int n, int dicts) {
    Run r;
    std::string f = scratch(backend ? "chunk.vr" : "btree.vr");
    remove(f.c_str());
    uint32_t old = res_set_default_backend((uint32_t)backend);
    std::vector<GlxTag> keys(n);
    for (int i = 0; i < n; i++) keys[i] = glx_InternTag(key(i).c_str());
    ResourceId root = res_create_native(f.c_str(), RES_MODE_READWRITE);
    res_set_default_backend(old);
    Stopwatch w;
    const ResourceOps* o = res_ops(root);
    std::vector<ResourceId> d(dicts);
    for (int k = 0; k < dicts; k++) d[k] = o->add_typed_child(root, glx_InternTag(("D" + std::to_string(k)).c_str()), RES_DICTIONARY);
    for (int i = 0; i < n; i++) o->set_integer(d[i % dicts], keys[i], i);
    o->close_file(root);
    sync_file(f);
    w.into(&r);
    if (op == LOOKUP) {
        Stopwatch l;
        root = res_open_native(f.c_str(), RES_MODE_READ);
        for (int k = 0; k < dicts; k++) d[k] = o->child_id(root, glx_InternTag(("D" + std::to_string(k)).c_str()));
        long sum = 0;
        for (int i = 0; i < n; i++) sum += o->get_integer(d[i % dicts], keys[i]);
        o->close_file(root);
        l.into(&r);
        r.sum = sum;
    }
    remove(f.c_str());
    return r;
}

// The three sides in turn; the benchmark's time is the chunk back end's
// median (the newest road), the counters the rest.
void run_case(benchmark::State& state, int op, int n, int dicts) {
    const int runs = bench::turns_wanted(5);
    const long expected = long(n) * long(n - 1) / 2;
    for (auto _ : state) {
        if (n <= 100000) {   // an untimed run of each side (a million keys: the first run counts)
            run_sqlite(op, n, dicts);
            run_resource(0, op, n, dicts);
            run_resource(1, op, n, dicts);
        }
        std::vector<double> cpu[3], wall[3];
        bool found = true;
        for (int i = 0; i < runs; i++) {
            Run r[3] = {run_sqlite(op, n, dicts), run_resource(0, op, n, dicts), run_resource(1, op, n, dicts)};
            for (int k = 0; k < 3; k++) {
                cpu[k].push_back(r[k].cpu);
                wall[k].push_back(r[k].wall);
                if (op == LOOKUP && r[k].sum != expected) found = false;
            }
        }
        if (!found) {
            state.SkipWithError("a side's lookups did not find every value");
            break;
        }
        double m[3], mw[3];
        for (int k = 0; k < 3; k++) {
            m[k] = bench::median_of(cpu[k]);
            mw[k] = bench::median_of(wall[k]);
        }
        state.SetIterationTime(m[2]);
        state.counters["sqlite_ms"] = m[0] * 1e3;
        state.counters["btree_ms"] = m[1] * 1e3;
        state.counters["chunk_ms"] = m[2] * 1e3;
        state.counters["btree_x_sqlite"] = m[1] / m[0];
        state.counters["chunk_x_sqlite"] = m[2] / m[0];
        state.counters["chunk_x_btree"] = m[2] / m[1];
        state.counters["wall_btree_x_sqlite"] = mw[1] / mw[0];
        state.counters["wall_chunk_x_sqlite"] = mw[2] / mw[0];
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const int kRegistered = [] {
    res_init();
    bench::record_load();
    bool large = getenv("KV_BENCH_LARGE") && *getenv("KV_BENCH_LARGE") == '1';
    for (int op : {INSERT, LOOKUP})
        for (int n : {10000, 100000, 1000000})
            for (int dicts : {1, 1000}) {
                if (n == 1000000 && dicts > 1 && !large) continue;
                std::string what = std::string(op == INSERT ? "insert" : "lookup") + "/keys:" + std::to_string(n) +
                                   "/dicts:" + std::to_string(dicts);
                benchmark::RegisterBenchmark(what.c_str(), [=](benchmark::State& s) { run_case(s, op, n, dicts); })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    return 0;
}();

}  // namespace
