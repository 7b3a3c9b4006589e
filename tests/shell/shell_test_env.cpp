// The environment the shell's tests expect (the build directory, its
// settings file, the off-screen display), filled in from the test
// program's own place when the test runner did not pass it.
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct ShellTestEnvironment {
    ShellTestEnvironment() {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return;
        exe[n] = '\0';
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        setenv("KV_BUILD_DIR", dir.c_str(), 0);
        setenv("KV_SETTINGS_FILE", (dir + "/kavalerion.conf").c_str(), 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};
const ShellTestEnvironment g_environment;

}  // namespace
