// Fuzz target: the picture import road - format sniffing, the bounded read
// through the picture library and conversion of its picture into a pmap.
//
// An input the sniffing does not name is refused at once, as the program
// does; the two formats without a signature are reached only by a prefix
// "PICT:" or "FAX:" (the hint a file name's extension gives), so that
// unrecognised inputs are not each read twice through the library's slow
// guesses.  Seeds of every sniffed format are in tests/data/corpus/picture/
// and their signatures in picture.dict.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* hint = nullptr;
    if (size >= 5 && memcmp(data, "PICT:", 5) == 0) { hint = "PICT"; data += 5; size -= 5; }
    else if (size >= 4 && memcmp(data, "FAX:", 4) == 0) { hint = "FAX"; data += 4; size -= 4; }
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    const char* why = nullptr;
    _Image* im = picture_read_stream_reason(f, hint, &why);
    pmap_Free(picture_to_own_image(im));
    picture_destroy(im);
    return 0;
}
