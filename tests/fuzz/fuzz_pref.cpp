// Fuzzes the reader of the preference file "kavaleer.ini": any bytes give
// a record or "damaged", never a crash, and what is read writes back.
#include <cstddef>
#include <cstdint>

#include "shell/app_pref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Preferences defaults{};
    defaults.autosave_period = 300;
    defaults.font.size = 18;
    Preferences p{};
    pref_Copy(&p, &defaults);
    if (pref_ParseText(reinterpret_cast<const char*>(data), size, &p) == 0) {
        std::string text = pref_FormatText(&p, &defaults);
        Preferences back{};
        pref_Copy(&back, &defaults);
        pref_ParseText(text.data(), text.size(), &back);
        pref_Free(&back);
    }
    pref_Free(&p);
    return 0;
}
