// The main of every test program: sets the test environment (unless the
// caller already did), then runs the GoogleTest suites.
//   QT_QPA_PLATFORM  offscreen: no display needed
//   KV_SETTINGS_FILE the build tree's installation settings
//   KV_TEST_DATA     tests/data of the source tree
//   KV_BUILD_DIR     the build tree (tools, compiled resources)
//   TMPDIR, TEST_TMPDIR  a private folder of this test process, removed at
//                    the end: test programs run side by side (and test runs
//                    of several build trees on one machine) never meet in
//                    a shared temporary file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace {
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KV_SETTINGS_FILE", KV_BUILD_DIR_TEXT "/kavalerion.conf", 0);
    setenv("KV_TEST_DATA", KV_SOURCE_DIR_TEXT "/tests/data", 0);
    setenv("KV_BUILD_DIR", KV_BUILD_DIR_TEXT, 0);
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvtest-XXXXXX";
    std::string own;
    if (::mkdtemp(tmpl.data())) {
        own = tmpl;
        setenv("TMPDIR", own.c_str(), 1);
        setenv("TEST_TMPDIR", own.c_str(), 1);
    }
    const pid_t owner = ::getpid();
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // Only the process that made the folder removes it (never a forked child).
    if (!own.empty() && ::getpid() == owner) ::nftw(own.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
