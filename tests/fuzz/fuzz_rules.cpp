// libFuzzer target: a rule file (map, pass and fail rules with wildcards,
// suffix, encoding, language and presentation lines) read as start-up
// reads it; addresses are then translated through the rules, and the
// rules cleared for the next input.
#include "fuzz_capfile.h"
#include "web/ht_format.h"
#include "web/ht_rules.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capfuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HTRules(capfuzz::Write(data, size));
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1).c_str();
    for (const char* a : {"http://www.example.com/talks/one.zeb", "ftp://ftp.example.com/pub/", "file:///tmp/x",
                          "news:comp.x", last.c_str()})
        std::free(HTTranslate(a));
    HTClearRules();
    HTPresentation_deleteAll(HTConversions);
    HTConversions = nullptr;
    return 0;
}
