// libFuzzer target: the HTTP reply loader (status line, header, chunked
// and plain bodies, redirections, 401 and the retry with a login) against
// a scripted server on loopback that answers the k-th connection with the
// k-th part of the input (see fuzz_loopback.h).  The first byte chooses
// the fetch: saved into a file, listed (folder entries) or asked for its
// type and length only.
#include "fuzz_loopback.h"
#include "fuzz_net_common.h"

#include <cstdlib>
#include <cstring>

namespace {
lbfuzz::Server g_server;
int g_entries = 0;
int OnEntry(const char*, const char*, int) { return ++g_entries > 100000; }
// The prompt owns the user name it is offered (the one given before)
// and gives back its own.
void Login(const char*, char** user, char** password) {
    std::free(*user);
    *user = strdup("fuzz");
    *password = strdup("secret");
}
int Confirm(const char*) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lbfuzz::StartWeb();
    HTTP_setPasswordPrompt(Login, Confirm);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kModes[] = {1, 4, 5, 1};
    int mode = kModes[data[0] & 3];
    g_server.Start(lbfuzz::LB_PER_CONNECTION, lbfuzz::SplitParts(data + 1, size - 1));
    g_entries = 0;
    lbfuzz::Fetch(mode, g_server.Url("http", (data[0] & 4) ? "/dir/" : "/talk.zeb"), OnEntry);
    g_server.Stop();
    return 0;
}
