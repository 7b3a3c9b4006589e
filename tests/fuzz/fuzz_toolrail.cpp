// Fuzz target: the tool strip's file reader.  The input is opened as a
// tool-strip file (either resource back end); whatever it holds, loading
// ends with a bounded strip or an empty one, never a crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "core/dbg.h"
#include "kit/glx.h"
#include "resource/res.h"
#include "shell/app_res.h"
#include "shell/app_toolrail.h"

static std::string scratch() {
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/fuzz_toolrailXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        path = tmpl;
        std::atexit([] { unlink(path.c_str()); });
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);    // images start the kit's user interface
        dbg_trace_off();
        app_ResourcesInit();
    }
    std::string path = scratch();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    GlxChar* k = glx_StringFromNative(path.c_str());
    app_ToolrailLoad(k);
    glx_StringFree(k);
    app_ToolrailClear(0);
    return 0;
}
