// Fuzz target: the presentation file reader with the drawing model, the
// datasheet and the table charts registered, so table records, their
// cell texts and part objects are read and reconnected.  Whatever reads
// must save and read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "chart/datasheet/ds_hooks.h"
#include "chart/table/tbl_table.h"
#include "core/dbg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"
#include "drawing/vr_vrect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        dbg_trace_off();
        if (dr_Init() != 0) return false;
        ds_RegisterHooks();
        tbl_Init();
        return true;
    }();
    if (!ready) return 0;
    static FILE* again = std::tmpfile();
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    Presentation* p = pres_ReadFile(f, nullptr);
    if (!p) return 0;
    std::rewind(again);
    if (::ftruncate(fileno(again), 0) != 0) std::abort();
    if (pres_WriteFile(again, p, nullptr) != 0) std::abort();
    std::rewind(again);
    Presentation* q = pres_ReadFile(again, nullptr);
    if (!q) std::abort();             // what was read must save readably
    pres_SetCurrent(nullptr);
    pres_Destroy(q);
    pres_Destroy(p);
    return 0;
}
