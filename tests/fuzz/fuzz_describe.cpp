// Fuzz target: the file describer of the open and save-as dialogs (the
// description line and title of any file the user selects) and, on the
// same bytes, the wildcard filter a typed name becomes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "../common/kv_fuzz.h"
#include "core/dbg.h"
#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "kit/glx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbg_trace_off();
    FILE* f = kv_FuzzInputFile(data, size);
    if (!f) return 0;
    GlxChar *description = nullptr, *title = nullptr;
    ft_DescribeFile(f, u"/tmp/fuzz.bin", &description, &title);
    // Describing leaves the stream where it was.
    if (std::ftell(f) != 0) std::abort();
    glx_StringFree(description);
    glx_StringFree(title);
    // The same bytes typed as a file-name pattern: any text is a valid filter.
    std::u16string typed;
    for (size_t i = 0; i + 1 < size && typed.size() < 256; i += 2)
        typed += char16_t(data[i] | data[i + 1] << 8);
    for (auto& c : typed)
        if (!c) c = u'*';
    ft_PatternsClear();
    if (ft_PatternAdd(typed.c_str()) != 0) std::abort();
    ft_PatternMatch(typed.c_str());
    ft_PatternsClear();
    return 0;
}
