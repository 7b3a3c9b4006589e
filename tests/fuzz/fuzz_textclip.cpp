// Fuzz target: the text clipboard's transfer file reader.
#include <cstddef>
#include <cstdint>
#include "core/dbg.h"
#include "text/txt_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbg_trace_off();
    int status = 0;
    TextClip* clip = txt_ReadClipBytes(data, size, &status);
    txt_ClipFree(clip);
    return 0;
}
