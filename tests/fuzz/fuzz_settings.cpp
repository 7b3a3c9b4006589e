// Fuzz target: the settings file that stands in for the registry.  Any bytes
// must parse into answers or none, never a crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "kit/glx_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One private file for the whole run, rewritten for every input and
    // removed when the fuzzer exits.
    static std::string path = [] {
        char name[] = "/tmp/kvfuzz-settingsXXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        ::setenv("KV_SETTINGS_FILE", name, 1);
        std::atexit([] { ::unlink(std::getenv("KV_SETTINGS_FILE")); });
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    glx_SettingsReload();
    std::string out;
    glx_SettingsQuery("Software\\Zentrope\\Kavalerion", "CurrentVersion", &out);
    glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_APP_DIR", &out);
    glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_LOCALE_DIR", &out);
    return 0;
}
