// libFuzzer target: the FTP loader's control replies and session (the
// greeting, login, TYPE, PASV, RETR, LIST, multi-line replies, the retry
// as a folder) and the listing read from the data connection, against a
// scripted server on loopback (see fuzz_loopback.h): part 0 of the input
// is what every data connection gets, part 1 the greeting, then one part
// per command.  The first byte chooses a file or a folder, with or without
// a login in the address, and kept control connections.
#include "fuzz_loopback.h"
#include "fuzz_net_common.h"
#include "web/ht_ftp.h"

#include <cstring>

namespace {
lbfuzz::Server g_server;
int g_entries = 0;
int OnEntry(const char* name, const char* full, int) {
    // What a listing offers stays inside the folder listed.
    if (name && (std::strchr(name, '/') || std::strcmp(name, "..") == 0)) std::abort();
    (void)full;
    return ++g_entries > 100000;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lbfuzz::StartWeb();
    HTFTPTimeOut = 100;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    unsigned flags = data[0];
    HTFTP_forget_user();
    if (flags & 8) HTFTP_session_on();
    g_server.Start(lbfuzz::LB_FTP, lbfuzz::SplitParts(data + 1, size - 1));
    g_entries = 0;
    std::string at = g_server.Url("ftp", "");
    if (flags & 2) at.insert(6, "fuzz:secret@");
    std::string path = (flags & 1) ? "/pub/" : "/pub/talk.zeb";
    if (flags & 4) path += ";type=a";
    lbfuzz::Fetch((flags & 1) ? 4 : 1, at + path, OnEntry);
    if (flags & 8) HTFTP_session_off();
    g_server.Stop();
    return 0;
}
