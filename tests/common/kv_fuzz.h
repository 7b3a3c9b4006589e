// kv_fuzz.h - what the fuzz targets (tests/fuzz/, also run over the
// damaged-file corpora by tests/corpus/) share: the input as a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

// The target's scratch file, made once, holding just this input and
// positioned at its start; null when it cannot be had.
inline FILE* kv_FuzzInputFile(const uint8_t* data, size_t size) {
    static FILE* f = std::tmpfile();
    if (!f) return nullptr;
    std::rewind(f);
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    if (::ftruncate(fileno(f), off_t(size)) != 0) return nullptr;
    std::rewind(f);
    return f;
}
