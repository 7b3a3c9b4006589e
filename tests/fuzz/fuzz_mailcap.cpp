// libFuzzer target: a mailcap file (types, commands, continuation lines,
// fields and their quoting) read as start-up reads the user's, into
// conversion lists that start empty for every input.
#include "fuzz_capfile.h"
#include "web/ht_format.h"
#include "web/www_setup.h"
#include "web/wwwlib/ht_lib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capfuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (HTList** list : {&www_view_list, &www_edit_list, &www_print_list}) {
        HTPresentation_deleteAll(*list);
        *list = HTList_new();
    }
    www_read_mailcap_file(capfuzz::Write(data, size));
    return 0;
}
