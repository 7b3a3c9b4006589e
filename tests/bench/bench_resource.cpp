// bench_resource.cpp - inserts and lookups of integer values under many keys
// on both resource back ends, against SQLite storing the same keys and
// values in a WITHOUT ROWID table inside one transaction, in the same run.
//
// Each case stores N keys ("k0000001" ...) either in one dictionary or
// spread over a thousand, closes the file, then opens it again and looks
// every key up.  SQLite runs first for each case; the resource cases report
// "x_sqlite", their time divided by SQLite's for the same work.
//
// Both sides pay for the same durability: SQLite runs with its default
// synchronous setting, so its COMMIT forces the data to the disk; the
// resource file is forced to the disk once after it is closed.  Each clock
// starts once the empty store exists (the table made, the file created).
//
// The default run is short (10,000 and 100,000 keys).  KV_BENCH_LARGE=1
// adds 1,000,000 keys on every road.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "resource/res.h"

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

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// SQLite's seconds for (operation, keys, dictionaries).
std::map<std::tuple<int, int, int>, double> g_sqlite;
enum { INSERT = 0, LOOKUP = 1 };

void run_sqlite(benchmark::State& state, int op, int n, int dicts) {
    for (auto _ : state) {
        std::string f = scratch("sqlite.db");
        remove(f.c_str());
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE kv(d INTEGER, k TEXT, v INTEGER, PRIMARY KEY(d, k)) WITHOUT ROWID", nullptr, nullptr, nullptr);
        auto t0 = Clock::now();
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
        double t = seconds_since(t0);
        if (op == LOOKUP) {
            sqlite3_open(f.c_str(), &db);
            t0 = Clock::now();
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
            sqlite3_close(db);
            t = seconds_since(t0);
            benchmark::DoNotOptimize(sum);
        }
        remove(f.c_str());
        state.SetIterationTime(t);
        g_sqlite[{op, n, dicts}] = t;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void run_resource(benchmark::State& state, int backend, int op, int n, int dicts) {
    for (auto _ : state) {
        std::string f = scratch(backend ? "chunk.vr" : "btree.vr");
        remove(f.c_str());
        uint32_t old = res_set_default_backend((uint32_t)backend);
        std::vector<GlxTag> keys(n);
        for (int i = 0; i < n; i++) keys[i] = glx_InternTag(key(i).c_str());
        ResourceId root = res_create_native(f.c_str(), RES_MODE_READWRITE);
        res_set_default_backend(old);
        auto t0 = Clock::now();
        const ResourceOps* o = res_ops(root);
        std::vector<ResourceId> d(dicts);
        for (int k = 0; k < dicts; k++) d[k] = o->add_typed_child(root, glx_InternTag(("D" + std::to_string(k)).c_str()), RES_DICTIONARY);
        for (int i = 0; i < n; i++) o->set_integer(d[i % dicts], keys[i], i);
        o->close_file(root);
        sync_file(f);
        double t = seconds_since(t0);
        if (op == LOOKUP) {
            t0 = Clock::now();
            root = res_open_native(f.c_str(), RES_MODE_READ);
            for (int k = 0; k < dicts; k++) d[k] = o->child_id(root, glx_InternTag(("D" + std::to_string(k)).c_str()));
            long sum = 0;
            for (int i = 0; i < n; i++) sum += o->get_integer(d[i % dicts], keys[i]);
            o->close_file(root);
            t = seconds_since(t0);
            benchmark::DoNotOptimize(sum);
        }
        remove(f.c_str());
        state.SetIterationTime(t);
        auto it = g_sqlite.find({op, n, dicts});
        if (it != g_sqlite.end() && it->second > 0) state.counters["x_sqlite"] = t / it->second;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

const int kRegistered = [] {
    res_init();
    bool large = getenv("KV_BENCH_LARGE") && *getenv("KV_BENCH_LARGE") == '1';
    std::vector<int> sizes = {10000, 100000};
    if (large) sizes.push_back(1000000);
    for (int op : {INSERT, LOOKUP})
        for (int n : sizes)
            for (int dicts : {1, 1000}) {
                std::string what = std::string(op == INSERT ? "insert" : "lookup") + "/keys:" + std::to_string(n) +
                                   "/dicts:" + std::to_string(dicts);
                auto reg = [&](const std::string& name, auto fn) {
                    benchmark::RegisterBenchmark(name.c_str(), fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
                };
                reg("sqlite/" + what, [=](benchmark::State& s) { run_sqlite(s, op, n, dicts); });
                reg("btree/" + what, [=](benchmark::State& s) { run_resource(s, 0, op, n, dicts); });
                reg("chunk/" + what, [=](benchmark::State& s) { run_resource(s, 1, op, n, dicts); });
            }
    return 0;
}();

}  // namespace
