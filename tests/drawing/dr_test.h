// Shared helpers of the drawing tests: one-time start-up of the drawing
// model and in-memory files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/kv_test.h"
#include "drawing/vr_vrect.h"

// Starts the drawing model once for the whole test program.
inline void dr_TestInit() {
    static bool done = false;
    if (!done) {
        ASSERT_EQ(dr_Init(), 0);
        done = true;
    }
}

// A temporary file holding bytes, and a file's whole content.
inline FILE* dr_TempWith(const std::vector<unsigned char>& bytes) { return kvt::TempWith(bytes); }
inline std::vector<unsigned char> dr_Contents(FILE* f) { return kvt::Contents(f); }
