// app_options.cpp - reading the command line and the mode word.
#include "shell/app_options.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "kit/glx.h"

const char* const app_VersionText = "2.0 : 1.0.16 05/09/96";

// Stays 0, with neither mode bit set, until app_SetMode is called.
static AppMode s_mode = 0;

// Yields the masked bit, so 2 rather than 1 when set; test it for non-zero.
int app_IsViewOnly() { return s_mode & APP_MODE_VIEW_ONLY; }
AppMode app_Mode() { return s_mode; }
void app_SetMode(AppMode mode) { s_mode = mode; }

// Overwrites opts without freeing it, so names from an earlier parse must go through
// app_FreeOptions first.
void app_ParseOptions(int argc, char** argv, AppOptions* opts) {
    *opts = AppOptions{};
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!a) continue;
        if (std::strcmp(a, "-laf") == 0 || std::strcmp(a, "-display") == 0) {
            // With no value following, i passes argc and the loop simply ends.
            i++;                                  // the kit's value
        } else if (std::strcmp(a, "-d") == 0) {
            // Points into argv, not a copy; a trailing "-d" is dropped silently.
            if (i + 1 < argc) opts->debug_output = argv[++i];
        } else if (std::strcmp(a, "-nobanner") == 0) {
            opts->no_banner = 1;
        } else if (std::strcmp(a, "-view") == 0) {
            opts->view_only = 1;
        } else if (std::strcmp(a, "-help") == 0) {
            opts->help = 1;
            return;                               // later arguments are not read
        } else if (opts->count < APP_MAX_DOCUMENTS) {
            // A name keeps its bytes (those that are not UTF-8 too).
            std::u16string name = glx_StringFromFileName(a);
            opts->documents[opts->count++] = glx_StringCreate(name.data(), name.size());
        } else {
            // Reached once ten names are kept; an unknown switch such as "-foo" counts as a name
            // too.
            opts->ignored++;
        }
    }
}

void app_FreeOptions(AppOptions* opts) {
    for (int i = 0; i < opts->count; i++) {
        glx_StringFree(opts->documents[i]);
        opts->documents[i] = nullptr;
    }
    // With the count at 0, a second call frees nothing.
    opts->count = 0;
}

AppMode app_ModeFor(const char* program_path, const AppOptions* opts) {
    AppMode mode = 0;
    if (program_path) {
        const char* base = std::strrchr(program_path, '/');
        base = base ? base + 1 : program_path;
        if (strcasecmp(base, "Kavaview.exe") == 0) mode = APP_MODE_VIEW_ONLY;
    }
    if (opts->view_only) mode = APP_MODE_VIEW_ONLY;
    // Must follow the plain assignments above, which would wipe this bit: "-view" with one name
    // gives 2 | 1 = 3.
    if (opts->count > 0) mode |= APP_MODE_DOCUMENTS;
    return mode;
}

void app_PrintHelp(FILE* out, const char* program) {
    std::fprintf(out, "Zentrope Inc: Kavalerion %s.\n", app_VersionText);
    std::fprintf(out, "  Usage: %s [-nobanner] [-view] [<file_name> ...]\n", program ? program : "kavaleer");
    std::fflush(out);
}
