// The start-up of the whole program: with every subsystem linked, no step
// of the start-up runs a stand-in.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include "startup_log.h"

TEST(ProgramStartup, EveryStepRunsItsSubsystem) {
    int status = -1;
    std::string log = StartupLog({"-nobanner"}, &status, true);
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find("ft_Init\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("(pending)"), std::string::npos) << log;
}
