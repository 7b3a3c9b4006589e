// Fuzz target: the style file reader.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "core/dbg.h"
#include "document/pres_file.h"
#include "document/pres_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* f = std::tmpfile();
    dbg_trace_off();
    std::rewind(f);
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (::ftruncate(fileno(f), off_t(size)) != 0) return 0;
    std::rewind(f);
    Style* s = pres_StyleFileRead(f);
    if (s) pres_StyleFree(s);
    return 0;
}
