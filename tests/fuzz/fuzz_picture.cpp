// Fuzz target: the picture import road - format sniffing, reading through
// the picture library and conversion of its picture into a pmap.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* f = std::tmpfile();
    std::rewind(f);
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (::ftruncate(fileno(f), off_t(size)) != 0) return 0;
    std::rewind(f);
    _Image* im = picture_read_stream(f, size && data[0] & 1 ? "PICT" : "FAX");
    pmap_Free(picture_to_own_image(im));
    picture_destroy(im);
    return 0;
}
