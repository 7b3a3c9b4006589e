// Fuzz target: the compiler of the resource text form (the build's resource
// sources and the lister's output).  Any text compiles or gives an error
// message; what compiles lists as text that compiles to the same tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "resource/res.h"
#include "resource/res_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int backend = 0; backend < 2; ++backend) {
        const ResourceOps* ops = res_tables[backend];
        glx_Guard([&] {
            ResourceId root = ops->create_memory();
            std::string error, listing;
            // Files named by the text are looked for in a folder that has none.
            bool ok = false;
            glx_Guard([&] { ok = res_text_compile(text, root, "fuzz", "/nonexistent", &error); });
            if (ok) glx_Guard([&] { listing = res_text_list(root); });
            ops->close_file(root);
            if (!ok || listing.empty()) return;
            ResourceId again = ops->create_memory();
            std::string error2, listing2;
            bool ok2 = false;
            glx_Guard([&] { ok2 = res_text_compile(listing, again, "listing", "/nonexistent", &error2); });
            if (ok2) glx_Guard([&] { listing2 = res_text_list(again); });
            ops->close_file(again);
            if (!ok2 || listing2 != listing) std::abort();   // the lister's text must compile back
        });
    }
    return 0;
}
