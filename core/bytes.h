// bytes.h - big-endian integers in byte buffers, the one decoder and
// encoder of the file formats' words (the serialiser, the drawing
// records, file sniffers).  The caller guarantees the bytes are there.
#pragma once
#include <cstdint>

inline uint32_t kv_load_be32(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

inline uint16_t kv_load_be16(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return (uint16_t)(b[0] << 8 | b[1]);
}

inline void kv_store_be32(void* p, uint32_t v) {
    unsigned char* b = static_cast<unsigned char*>(p);
    b[0] = (unsigned char)(v >> 24);
    b[1] = (unsigned char)(v >> 16);
    b[2] = (unsigned char)(v >> 8);
    b[3] = (unsigned char)v;
}

inline void kv_store_be16(void* p, uint16_t v) {
    unsigned char* b = static_cast<unsigned char*>(p);
    b[0] = (unsigned char)(v >> 8);
    b[1] = (unsigned char)v;
}
