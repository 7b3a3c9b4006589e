// Fuzz target: printer names read from a printcap file.  The bytes are
// the file; every name read must be non-empty, at most 100 characters,
// without a bar, colon or line feed, and the reader must reach the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "show/prn_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f && size) return 0;
    if (!f) f = std::tmpfile();
    PrintcapReader r{f, 0, 0};
    for (int entries = 0; !r.at_end; entries++) {
        if (entries > int(size) + 1) std::abort();   // every entry reads at least one byte
        for (const std::string& n : prn_ReadPrintcapEntry(&r))
            if (n.empty() || n.size() > PRN_NAME_MAX || n.find_first_of("|:\n") != std::string::npos) std::abort();
    }
    std::fclose(f);
    return 0;
}
