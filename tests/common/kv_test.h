// kv_test.h - helpers shared by every test program: byte vectors,
// temporary files, per-test scratch paths, big-endian words, damaged
// copies of a file (the mutation sweep), running an outside command,
// letting the event loop settle and sweeps of failed allocations.
//
// Scratch files live under $KV_BUILD_DIR/test-scratch/ (set by the test
// main) and are named after the running test, so parallel tests never
// share one (ScratchDir makes a directory the same way); temporary FILE*s are anonymous and vanish when closed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "kit/glx.h"
#include "kit/glx_event.h"

namespace kvt {

using Bytes = std::vector<unsigned char>;

inline Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back((unsigned char)x);
    return b;
}

// ---- temporary files ----------------------------------------------------------
// An anonymous temporary file holding bytes, positioned at its start.
inline FILE* TempWith(const Bytes& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// The whole content of an open file; the file is left at its start.
inline Bytes Contents(FILE* f) {
    Bytes out;
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::rewind(f);
    out.resize(size_t(end > 0 ? end : 0));
    if (!out.empty()) {
        EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    }
    std::rewind(f);
    return out;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)b.data(), (std::streamsize)b.size());
    return bool(out);
}

// A path for the running test's own file `name` (removed if present).
inline std::string ScratchPath(const std::string& name) {
    const char* b = std::getenv("KV_BUILD_DIR");
    std::string dir = std::string(b ? b : "/tmp") + "/test-scratch";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    std::string p = dir + "/" + id + "." + name;
    for (size_t i = dir.size() + 1; i < p.size(); ++i)
        if (p[i] == '/') p[i] = '_';
    std::remove(p.c_str());
    return p;
}

// A new, empty directory of the running test's own, named `name`
// (whatever stood there before is removed).
inline std::string ScratchDir(const std::string& name) {
    std::string p = ScratchPath(name);
    std::string cmd = "rm -rf '" + p + "' && mkdir -p '" + p + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << p;
    return p;
}

// ---- big-endian words -------------------------------------------------------------
inline uint32_t Be32(const Bytes& v, size_t at) { return kv_load_be32(v.data() + at); }
inline void PutBe32(Bytes& v, size_t at, uint32_t x) { kv_store_be32(v.data() + at, x); }

// ---- damaged copies ----------------------------------------------------------------
// Damaged copies of a valid file, deterministic for a seed: truncations
// (at every header-sized step and at random points), single-bit flips,
// dropped and duplicated ranges, and bytes set to 0x00 / 0xff.
struct Damaged {
    std::string how;   // "truncate 12", "flip 40.3", ...
    Bytes bytes;
};

inline std::vector<Damaged> DamagedCopies(const Bytes& good, uint32_t seed, int random_count) {
    std::vector<Damaged> out;
    const size_t n = good.size();
    for (size_t cut = 0; cut < n && cut < 64; cut += 4)
        out.push_back({"truncate " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut))});
    if (n == 0) return out;
    std::mt19937 rng(seed);
    auto at = [&](size_t hi) { return std::uniform_int_distribution<size_t>(0, hi)(rng); };
    for (int i = 0; i < random_count; ++i) {
        Bytes b = good;
        size_t p = at(n - 1);
        switch (i % 6) {
        case 0: {
            b.resize(p);
            out.push_back({"truncate " + std::to_string(p), b});
            break;
        }
        case 1: {
            int bit = int(at(7));
            b[p] ^= (unsigned char)(1u << bit);
            out.push_back({"flip " + std::to_string(p) + "." + std::to_string(bit), b});
            break;
        }
        case 2: {
            size_t len = 1 + at(std::min<size_t>(15, n - p - 1));
            b.erase(b.begin() + long(p), b.begin() + long(p + len));
            out.push_back({"drop " + std::to_string(p) + "+" + std::to_string(len), b});
            break;
        }
        case 3: {
            size_t len = 1 + at(std::min<size_t>(15, n - p - 1));
            Bytes piece(b.begin() + long(p), b.begin() + long(p + len));
            b.insert(b.begin() + long(p), piece.begin(), piece.end());
            out.push_back({"duplicate " + std::to_string(p) + "+" + std::to_string(len), b});
            break;
        }
        case 4: {
            b[p] = 0xff;
            if (p + 1 < n) b[p + 1] = 0xff;
            out.push_back({"ff " + std::to_string(p), b});
            break;
        }
        default: {
            b[p] = 0;
            out.push_back({"zero " + std::to_string(p), b});
            break;
        }
        }
    }
    return out;
}

// ---- outside commands -----------------------------------------------------------
// Runs a shell command (a reference tool, or the program itself), appending
// all it writes on its standard output to out; its wait status as pclose
// gives it, or -1 when it could not be started.
inline int RunCommand(const std::string& cmd, std::string* out) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    return pclose(p);
}

// ---- events ---------------------------------------------------------------------------
// Runs the event loop for one turn, so that work left for later is done.
inline int StopLoop(GlxEvent*) {
    glx_EventLoopStop();
    return 1;
}
inline void SettleLoop() {
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, StopLoop);
    glx_EventPost(e);
    glx_EventLoopRun();
}
// Lets the host deliver what it has queued (activation, exposure).
inline void SettlePending(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) glx_EventProcessPending();
}

// ---- failed allocations ----------------------------------------------------

// Runs `fn` with the kit's k-th allocation from now failing.  True when that
// allocation came inside `fn`, that is, `fn` ran with a failure; *raised,
// when given, tells whether `fn` raised (and the raise is swallowed).
template <class F>
bool RunWithAllocFailing(long k, F&& fn, bool* raised = nullptr) {
    bool threw = false;
    glx_MemFailAfter(k);
    try {
        fn();
    } catch (...) {
        threw = true;
    }
    bool failed_inside = glx_MemFailPending() == 0;
    glx_MemFailAfter(0);
    if (raised) *raised = threw;
    return failed_inside;
}

// A constructor under each of its allocations failing in turn: it must
// raise nothing and return null, until the countdown outlasts it and it
// returns its record (which `drop` frees).  The leak checker watches what
// a failed run leaves.
struct Constructor {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> drop;
};

inline void SweepConstructor(const Constructor& c, long most = 16) {
    SCOPED_TRACE(c.name);
    bool built = false;
    for (long k = 1; k <= most && !built; k++) {
        SCOPED_TRACE(k);
        void* r = nullptr;
        bool raised = false;
        bool failed_inside = RunWithAllocFailing(k, [&] { r = c.make(); }, &raised);
        EXPECT_FALSE(raised);
        if (failed_inside) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            built = true;
        }
        if (r) c.drop(r);
    }
    EXPECT_TRUE(built);
}

}  // namespace kvt
