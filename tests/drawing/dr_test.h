// Shared helpers of the drawing tests: one-time start-up of the drawing
// model and in-memory files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing/vr_vrect.h"

// Starts the drawing model once for the whole test program.
inline void dr_TestInit() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

// A temporary file holding bytes.
inline FILE* dr_TempWith(const std::vector<unsigned char>& bytes) {
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

inline std::vector<unsigned char> dr_Contents(FILE* f) {
    std::vector<unsigned char> out;
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    out.resize(size_t(end > 0 ? end : 0));
    if (!out.empty()) {
        EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    }
    std::rewind(f);
    return out;
}
