// fuzz_net_common.h - what the network fuzz targets share: the web layer
// started once, silent, with a one-second time-out, and a name resolver
// that knows no names (only numeric loopback addresses are reached).
#pragma once
#include "core/dbg.h"
#include "web/ht_access.h"
#include "web/ht_dircache.h"
#include "web/ht_http.h"
#include "web/ht_tcp.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_error.h"
#include "web/wwwlib/ht_lib.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lbfuzz {

inline std::string g_scratch;

inline void StartWeb() {
    dbg_trace_off();
    std::signal(SIGPIPE, SIG_IGN);
    char name[] = "/tmp/kv-fuzz-net-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    g_scratch = name;
    setenv("TMP", g_scratch.c_str(), 1);
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    HTNet_registerLoaders();
    HTAccessInit();
    HTAlertSetSilent(1);
    HTTimeout = 1;
    HTTCPSetResolver([](const char*, in_addr*, int) { return -1; });
    std::atexit([] {
        std::string cmd = "rm -rf '" + g_scratch + "'";
        if (std::system(cmd.c_str()) != 0) {}
    });
}

// One fetch in `mode` (1 saves into a scratch file, removed after); the
// scratch folder must hold nothing afterwards but what the fetch was
// told to write.
inline int Fetch(int mode, const std::string& url, int (*on_entry)(const char*, const char*, int) = nullptr) {
    std::string dest = g_scratch + "/fetched";
    WwwFetch rec = {};
    std::string u = url;
    rec.url = u.data();
    if (mode == 1) rec.local_file = strdup(dest.c_str());
    rec.on_entry = on_entry;
    int r = www_fetch(mode, &rec);
    char* e = HTErrorText(www_request);
    // KV_FUZZ_VERBOSE=1 tells what each input gave (for writing seeds).
    if (std::getenv("KV_FUZZ_VERBOSE")) {
        struct stat st;
        long got = ::stat(dest.c_str(), &st) == 0 ? (long)st.st_size : -1;
        std::fprintf(stderr, "fetch %s mode %d: %d, %ld bytes saved, type %s; %s\n", url.c_str(), mode, r, got,
                     rec.content_type ? rec.content_type : "-", e ? e : "");
    }
    std::free(e);
    std::free(rec.local_file);
    std::free(rec.address);
    ::unlink(dest.c_str());
    www_cache_clear_all();
    return r;
}

}  // namespace lbfuzz
