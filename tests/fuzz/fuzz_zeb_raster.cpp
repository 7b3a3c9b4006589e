// Fuzz target: the presentation file reader with the raster library and
// the drawing model registered in the order of the program's start-up, so
// pictures in image objects and scene thumbnails are read too.  Whatever
// reads must write, read again and write again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "core/dbg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"
#include "raster/raster.h"

namespace {
void write_to(FILE* f, Presentation* p) {
    std::rewind(f);
    if (::ftruncate(fileno(f), 0) != 0) std::abort();
    if (pres_WriteFile(f, p, nullptr) != 0) std::abort();   // what was read must save
    std::fflush(f);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    raster_Init();
    if (dr_Init() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* again = std::tmpfile();
    static FILE* third = std::tmpfile();
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    Presentation* p = pres_ReadFile(f, nullptr);
    if (!p) return 0;
    write_to(again, p);
    pres_Destroy(p);
    std::rewind(again);
    Presentation* q = pres_ReadFile(again, nullptr);
    if (!q) std::abort();   // ... and read back
    write_to(third, q);
    pres_SetCurrent(nullptr);
    pres_Destroy(q);
    return 0;
}
