// libFuzzer target: the gopher loader (menus turned into pages, text and
// binary documents, a cut menu) against a scripted server on loopback
// that answers the k-th connection with the k-th part of the input (see
// fuzz_loopback.h).  The first byte chooses a menu, a text document or a
// binary one.
#include "fuzz_loopback.h"
#include "fuzz_net_common.h"
#include "web/wwwlib/ht_gopher.h"

namespace {
lbfuzz::Server g_server;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lbfuzz::StartWeb();
    // The scripted server listens on a port of its own: the user agrees.
    HTGopher_setPortConfirm([](const char*) { return 1; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kPaths[] = {"/", "/1sub%20dir", "/0about.txt", "/9decks/one.zeb"};
    g_server.Start(lbfuzz::LB_PER_LINE, lbfuzz::SplitParts(data + 1, size - 1));
    lbfuzz::Fetch((data[0] & 4) ? 4 : 1, g_server.Url("gopher", kPaths[data[0] & 3]));
    g_server.Stop();
    return 0;
}
