// app_util.cpp - rounding helpers, a random number, the temporary file
// name and native-text conversion shared by the whole system.
#include "shell/app_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kit/glx.h"

double app_Trunc(double x) { return x >= 0 ? std::floor(x) : -std::floor(-x); }

double app_Round(double x) {
    double lo = std::floor(x), hi = std::ceil(x);
    double frac = x - lo;
    if (std::fabs(frac - 0.5) <= 0.00001)
        return std::fabs(hi) > std::fabs(lo) ? hi : lo;
    return (x - lo) < (hi - x) ? lo : hi;
}

int app_IsNearZero(double x) { return std::fabs(x) < 0.000001 ? 1 : 0; }

double app_CopySign(double u, double v) {
    double m = std::fabs(v);
    return u >= 0 ? m : -m;
}

// Scaled by the host's RAND_MAX (not the 15-bit range of older run-times),
// so the result covers 0..1 on every host.
double app_Random01() { return static_cast<double>(std::rand()) / static_cast<double>(RAND_MAX); }

double app_TruncToEven(double x) {
    double i = x - std::fmod(x, 1.0);
    return i + std::fmod(i, 2.0);
}

const char* app_TempFileName() {
    // A predictable name in a shared temporary folder could be planted by
    // another user, so the name is made once per process by creating a
    // private (mode 0600) file with an unpredictable name; every later call
    // returns the same name.  Callers overwrite the file.
    static char buffer[4096];
    if (buffer[0]) return buffer;
    std::string path;
    int fd = glx_TempFileCreate(nullptr, "tmpXXXXXX.tmp", &path);
    if (fd >= 0) {
        close(fd);
    } else {
        GlxPath* home = glx_HomeDirectory();
        path = (home ? glx_PathToStd(home) : std::string(".")) + "/kavaleer.tmp";
        glx_PathDestroy(home);
    }
    if (path.size() >= sizeof buffer) path = "kavaleer.tmp";
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}

char* app_NativeString(const GlxChar* s) {
    if (!s) return nullptr;
    return glx_StringToNative(s);
}

void app_NativeStringFree(char* s) { glx_MemFree(s); }
