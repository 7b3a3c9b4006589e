// res_test_util.h - helpers shared by the resource tests: a scratch
// folder per test and small byte helpers.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "resource/res.h"

// One folder serves all the tests, under KV_BUILD_DIR or else /tmp. If it cannot be made the test
// is marked failed but goes on with the path.
inline std::string res_scratch_dir() {
    const char* b = getenv("KV_BUILD_DIR");
    std::string dir = std::string(b ? b : "/tmp") + "/test-scratch-resource";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
    return dir;
}

// Must be called from a running test, whose suite and name keep the files of different tests
// apart. The slashes in names of parameterized tests would otherwise act as folders. Any file at
// the path is deleted, so asking twice for one name loses what was written.
inline std::string res_scratch(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    for (char& c : id)
        if (c == '/') c = '_';
    std::string p = res_scratch_dir() + "/" + id;
    remove(p.c_str());
    return p;
}

// A file that cannot be opened gives an empty vector, not a failure.
inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file; the stream closes on return, so the file can be opened at once. Write
// errors are not reported.
inline void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)b.data(), (std::streamsize)b.size());
}

inline GlxTag T(const char* s) { return glx_InternTag(s); }

// Random sequences of the differential and byte tests: a fixed-seed engine,
// a number in [lo, hi], and a digest of a file's bytes.
using Rng = std::mt19937;
// Needs lo <= hi. The engine's numbers are fixed by the standard but the distribution's are not,
// so a sequence can differ between standard libraries.
inline int pick(Rng& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }
// Mixes each byte in before multiplying, so the order of bytes counts; the product wraps at 64
// bits. No bytes give the starting constant.
inline uint64_t fnv64(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
    return h;
}

// Raises exactly a kit exception of the class with the message.
#define EXPECT_KIT_RAISE(stmt, klass, msg)                                         \
    do {                                                                         \
        bool raised_ = false;                                                    \
        try {                                                                    \
            stmt;                                                                \
        } catch (const GlxException& e_) {                                      \
            raised_ = true;                                                      \
            EXPECT_EQ(e_.cls(), (klass)) << "class " << e_.cls()->name << ": " << e_.message(); \
            if (std::string(msg).size()) { EXPECT_EQ(e_.message(), std::string(msg)); } \
        }                                                                        \
        EXPECT_TRUE(raised_) << "no exception from " #stmt;                      \
    } while (0)
