// Fuzz target: the raster library's own GIF reader and its probes.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "raster/pmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    const char* text = nullptr;
    pmap_gif_info(f, &text);
    pmap_IsGif(f);
    pmap_MaybeGif(f);
    pmap* p = pmap_read_gif(f);
    if (p && int64_t(p->width) * p->height <= 1 << 16) pmap_Free(pmap_convert_depth(p, 24, 0));
    pmap_Free(p);
    return 0;
}
