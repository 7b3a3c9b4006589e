// libFuzzer target: the news loader's replies (the greeting, LIST
// NEWSGROUPS, GROUP and the HEAD walk over its range, ARTICLE with its
// header and body, errors, dot-stuffed and cut texts) against a scripted
// NNTP server on loopback: part 0 of the input is the greeting, then one
// part per command (see fuzz_loopback.h).  The first byte chooses the
// address: the group list, a group, a range of one, or an article.
#include "fuzz_loopback.h"
#include "fuzz_net_common.h"
#include "web/ht_news.h"

namespace {
lbfuzz::Server g_server;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lbfuzz::StartWeb();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kAddresses[] = {"news:*", "news:comp.x", "news:comp.x/10-40", "news:one@example.org"};
    g_server.Start(lbfuzz::LB_DIALOGUE, lbfuzz::SplitParts(data + 1, size - 1));
    setenv("NNTPSERVER", ("127.0.0.1:" + std::to_string(g_server.port)).c_str(), 1);
    news_reset();
    lbfuzz::Fetch(1, kAddresses[data[0] & 3]);
    news_reset();
    g_server.Stop();
    return 0;
}
