// Fuzz target: the presentation file reader.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "core/dbg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbg_trace_off();
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    Presentation* p = pres_ReadFile(f, nullptr);
    if (p) {
        // The current presentation is reset before the destroy, so it can't go on naming the freed
        // object when the next input is read.
        pres_SetCurrent(nullptr);
        pres_Destroy(p);
    }
    return 0;
}
