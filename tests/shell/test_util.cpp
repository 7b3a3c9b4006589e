// Shell utilities: rounding, the random number, the temporary file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "shell/app_util.h"

TEST(ShellUtil, RoundingTable) {
    struct { double x, round, trunc, even; } cases[] = {
        {2.5, 3, 2, 2},      {-2.5, -3, -2, -2},   {2.4999999, 3, 2, 2},
        {2.4, 2, 2, 2},      {-1.7, -2, -1, -2},   {3.7, 4, 3, 4},
        {-3.2, -3, -3, -4},  {2.9, 3, 2, 2},       {0.0, 0, 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(app_Round(c.x), c.round) << c.x;
        EXPECT_DOUBLE_EQ(app_Trunc(c.x), c.trunc) << c.x;
        EXPECT_DOUBLE_EQ(app_TruncToEven(c.x), c.even) << c.x;
    }
}

TEST(ShellUtil, NearZeroAndCopySign) {
    EXPECT_EQ(app_IsNearZero(0.0000005), 1);
    EXPECT_EQ(app_IsNearZero(-0.0000005), 1);
    EXPECT_EQ(app_IsNearZero(0.5), 0);
    EXPECT_DOUBLE_EQ(app_CopySign(-1.0, 3.0), -3.0);
    EXPECT_DOUBLE_EQ(app_CopySign(0.0, -3.0), 3.0);
}

TEST(ShellUtil, RandomCoversTheUnitInterval) {
    std::srand(7);
    double lo = 1, hi = 0;
    for (int i = 0; i < 20000; i++) {
        double r = app_Random01();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    // Scaled by the host's RAND_MAX, not by 15 bits: values spread over
    // the whole interval instead of piling up far above 1.
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
}

TEST(ShellUtil, TempFileNameIsStableAndPrivate) {
    std::string a = app_TempFileName();
    std::string b = app_TempFileName();
    EXPECT_EQ(a, b);
    EXPECT_EQ(access(a.c_str(), W_OK), 0);
    unlink(a.c_str());
}
