// libFuzzer target: the address routines on arbitrary text (scanning,
// joining with a base both ways, simplifying, relative addresses,
// unescaping, local names).
#include "web/ht_file.h"
#include "web/ht_parse.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();   // addresses are zero-terminated
    size_t cut = text.size() / 2;
    std::string a = text.substr(0, cut), b = text.substr(cut);
    char* r = HTParse(a.c_str(), b.c_str(), URL_PART_ALL);
    std::free(r);
    r = HTParse(b.c_str(), a.c_str(), URL_PART_PATH);
    std::free(r);
    r = HTSimplify(strdup(text.c_str()));
    std::free(r);
    r = HTRelative(a.c_str(), b.c_str());
    std::free(r);
    std::string u = text;
    HTUnEscape(u.data());
    r = HTEscape(text.c_str(), URL_PATH);
    std::free(r);
    r = HTLocalName(text.c_str());
    std::free(r);
    r = HTHideCredentials(text.c_str());
    std::free(r);
    return 0;
}
