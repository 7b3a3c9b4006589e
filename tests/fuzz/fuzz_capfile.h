// fuzz_capfile.h - the capability-file targets read their input as a file
// of a scratch folder, as start-up reads the user's files.
#pragma once
#include "core/dbg.h"
#include "web/www_fetch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace capfuzz {

inline std::string g_file;

inline void Start() {
    dbg_trace_off();
    char name[] = "/tmp/kv-fuzz-capfile-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    g_file = name;
    std::atexit([] { ::unlink(g_file.c_str()); });
    const char* tmp = std::getenv("TMPDIR");
    setenv("TMP", tmp && *tmp ? tmp : "/tmp", 1);
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
}

inline const char* Write(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return g_file.c_str();
}

}  // namespace capfuzz
