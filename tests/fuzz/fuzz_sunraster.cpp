// Fuzz target: the Sun raster reader (every data type), its probes, and a
// conversion and transform of whatever picture it accepts.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "raster/pmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    const char* text = nullptr;
    pmap_SunInfo(f, &text);
    pmap_IsSunRaster(f);
    pmap* p = pmap_read_sun(f);
    if (p && int64_t(p->width) * p->height <= 1 << 16) {
        pmap_Free(pmap_convert_depth(p, 8, PMAP_DITHER_ERRD4));
        pmap_Free(pmap_transform(p, 0.7f, 0.2f, -0.2f, 0.7f, 0x225));
    }
    pmap_Free(p);
    return 0;
}
