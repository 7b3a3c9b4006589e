// fuzz_vrchunk.cpp - opens an input as a chunk resource file (bytes D0 0B ED
// 00 at offset 2) from memory and walks its whole tree: every failure must
// be a kit exception, never a crash, hang, leak or huge allocation.
#include <cstdint>
#include <cstring>
#include <vector>
#include "resource/res.h"
#include "resource/res_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The memory form that the C dump writes: the bytes and one extra 0.
    std::vector<unsigned char> bytes(data, data + size);
    bytes.push_back(0);
    struct {
        unsigned char* data;
        unsigned long size;
    } rec = {bytes.data(), (unsigned long)bytes.size()};
    glx_Guard([&] {
        ResourceId root = res_chunk_ops.open_memory(&rec);
        glx_Guard([&] { res_text_list(root); });
        res_chunk_ops.close_file(root);
    });
    return 0;
}
