// Fuzz target: the palette file reader and the palette-name probe.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "core/dbg.h"
#include "document/pres_file.h"
#include "kit/glx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbg_trace_off();
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    GlxChar* name = nullptr;
    // The probe shares this FILE with the full reader below, which starts from wherever the probe
    // leaves the position.
    pres_PaletteName(f, &name);
    Palette* p = pres_PaletteFileRead(f);
    if (p) {
        // The name is freed first, since its pointer lives in the record.
        glx_StringFree(p->name);
        glx_MemFree(p);
    }
    return 0;
}
