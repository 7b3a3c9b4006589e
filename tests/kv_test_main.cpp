// The main of every test program: sets the test environment (unless the
// caller already did), then runs the GoogleTest suites.
//   QT_QPA_PLATFORM  offscreen: no display needed
//   KV_SETTINGS_FILE the build tree's installation settings
//   KV_TEST_DATA     tests/data of the source tree
//   KV_BUILD_DIR     the build tree (tools, compiled resources)
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KV_SETTINGS_FILE", KV_BUILD_DIR_TEXT "/kavalerion.conf", 0);
    setenv("KV_TEST_DATA", KV_SOURCE_DIR_TEXT "/tests/data", 0);
    setenv("KV_BUILD_DIR", KV_BUILD_DIR_TEXT, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
