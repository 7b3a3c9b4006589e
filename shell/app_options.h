// app_options.h - the command line of kavaleer and the process-wide mode.
//
// The options are read from argument 1 on, each compared exactly:
// "-laf" and "-display" skip their value (kit options), "-d" takes the
// trace output ("stderr", "stdout" or a file name), "-nobanner", "-view",
// "-help" (stops reading); everything else names a document.  At most
// APP_MAX_DOCUMENTS names are kept; later ones are ignored and counted.
#pragma once
#include <cstdio>
#include "kit/glx_string.h"

enum { APP_MAX_DOCUMENTS = 10 };

// AppMode: bit value 1 documents were named, bit value 2 view-only.
enum AppModeBits { APP_MODE_DOCUMENTS = 1, APP_MODE_VIEW_ONLY = 2 };
typedef int AppMode;

struct AppOptions {
    GlxChar* documents[APP_MAX_DOCUMENTS];   // kit strings, owned
    int count;                               // names kept
    int ignored;                             // names beyond the tenth
    int no_banner;
    int view_only;                           // "-view" given
    int help;                                // "-help" given
    const char* debug_output;                // value of "-d", or null
};

// Fills opts from the arguments; frees nothing it did not make.
void app_ParseOptions(int argc, char** argv, AppOptions* opts);
void app_FreeOptions(AppOptions* opts);      // frees the document names
// The mode word for a program path and parsed options (not in plug-in
// mode): view-only when the program's file name is "Kavaview.exe" in any
// case, or with "-view"; documents bit when names were given.
AppMode app_ModeFor(const char* program_path, const AppOptions* opts);

// "-help": the banner line and the usage line.
void app_PrintHelp(FILE* out, const char* program);
extern const char* const app_VersionText;    // "2.0 : 1.0.16 05/09/96"

// The mode word of this process (written by the start-up only).
int  app_IsViewOnly();
AppMode app_Mode();
void app_SetMode(AppMode mode);
