// Fuzz target: the palette file reader and the palette-name probe.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "core/dbg.h"
#include "document/pres_file.h"
#include "kit/glx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* f = std::tmpfile();
    dbg_trace_off();
    std::rewind(f);
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (::ftruncate(fileno(f), off_t(size)) != 0) return 0;
    std::rewind(f);
    GlxChar* name = nullptr;
    pres_PaletteName(f, &name);
    Palette* p = pres_PaletteFileRead(f);
    if (p) {
        glx_StringFree(p->name);
        glx_MemFree(p);
    }
    return 0;
}
