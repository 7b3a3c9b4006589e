// libFuzzer target: a mime.types file (a type, then its file-name
// extensions; comments, long and cut lines) read as start-up reads it;
// names with the extensions read are then typed by their suffixes.
#include "fuzz_capfile.h"
#include "web/ht_file.h"
#include "web/www_setup.h"
#include "web/wwwlib/ht_lib.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capfuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    www_read_type_file(capfuzz::Write(data, size));
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string name = "talk." + text.substr(0, text.find_first_of("\n\r\0", 0, 3)).substr(0, 64);
    HTAtom* encoding = nullptr;
    HTAtom* language = nullptr;
    HTFileFormat(name.c_str(), &encoding, &language);
    return 0;
}
