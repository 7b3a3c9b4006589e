// Fuzz target: the style file reader.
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
    Style* s = pres_StyleFileRead(f);
    // A null style means nothing was read; otherwise the style belongs to this function and is
    // freed before the next input.
    if (s) pres_StyleFree(s);
    return 0;
}
