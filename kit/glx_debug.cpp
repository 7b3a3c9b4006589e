// glx_debug.cpp - debug streams and the kit's start-up record.
#include "kit/glx_debug.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/glx_path.h"

namespace {
// Keeps the kit's start-up record in one function-local static, which glx_Startup fills and the
// getters read. Before the first start the getters still answer, with no arguments, a built-in
// name and the current directory. Formatted output goes through vfprintf, with stderr standing in
// for a null stream.
struct StartupState {
    bool started = false;
    int argc = 0;
    char** argv = nullptr;
    std::string program_name;
    std::string startup_dir;
};
StartupState& state() {
    static StartupState s;
    return s;
}
}  // namespace

FILE* glx_DebugStdout() { return stdout; }
FILE* glx_DebugStderr() { return stderr; }
FILE* glx_DebugStdin() { return stdin; }

int glx_DebugVStdio(FILE* stream, const char* fmt, va_list ap) {
    return std::vfprintf(stream ? stream : stderr, fmt, ap);
}

int glx_DebugStdio(FILE* stream, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = glx_DebugVStdio(stream, fmt, ap);
    va_end(ap);
    return n;
}

void glx_Startup(int argc, char** argv) {
    StartupState& s = state();
    s.argc = argc;
    s.argv = argv;
    // Without an argv[0] a built-in name serves; otherwise the part after the last slash, so
    // /usr/bin/tool gives tool.
    const char* a0 = (argc > 0 && argv && argv[0]) ? argv[0] : "kavaleer";
    const char* slash = std::strrchr(a0, '/');
    s.program_name = slash ? slash + 1 : a0;
    // Just the first start records the directory, so a later chdir or a repeated start leaves it
    // unchanged.
    if (!s.started) {
        char buf[PATH_MAX];
        s.startup_dir = getcwd(buf, sizeof buf) ? buf : "/";
        s.started = true;
    }
}

int glx_StartupArgc() { return state().argc; }
char** glx_StartupArgv() { return state().argv; }
const char* glx_ProgramName() { return state().program_name.empty() ? "kavaleer" : state().program_name.c_str(); }
bool glx_IsStarted() { return state().started; }

// Used by glx_path.cpp for glx_StartupDirectory.
std::string glx_StartupDirectoryText() {
    if (state().started) return state().startup_dir;
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "/";
}

void glx_Exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}
