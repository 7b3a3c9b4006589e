// libFuzzer target: the HTML folder-listing stream (the links and
// pictures of a server's folder page, the "Index of" title, the probe
// for a server's directory index) fed a page in blocks and byte by byte,
// and the entries it offers listed as the file dialogs list them.  Every
// entry must stay on the page's own scheme: no file:, javascript: or
// data: address, nor another protocol, ever reaches the dialog.
//
// Input: the first byte chooses the page's address (http, ftp or file)
// and whether the stream probes; the rest is the page.
#include "core/dbg.h"
#include "document/ft_dirlist.h"
#include "kit/glx.h"
#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_parse.h"
#include "web/ht_stream.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_names;
std::string g_base;

std::string SchemeOf(const std::string& address) {
    char* s = HTParse(address.c_str(), "", URL_PART_SCHEME);
    std::string r = s ? s : "";
    std::free(s);
    for (char& c : r) c = (char)std::tolower((unsigned char)c);
    return r;
}

int OnEntry(const char* name, const char* full, int) {
    if (!name || !full) std::abort();
    if (SchemeOf(full) != SchemeOf(g_base)) std::abort();
    for (const char* p = name; *p; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7f) std::abort();
    if (g_names.size() < 2000) g_names.push_back(name);
    return 0;
}

int Listed(const GlxChar*, FtListEntry entry, void* context, GlxChar** address) {
    for (const std::string& n : g_names) {
        GlxChar* k = glx_StringFromNativeN(n.data(), n.size());
        if (k) entry(context, k, 0);
        glx_StringFree(k);
    }
    *address = nullptr;
    return 1;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    const char* tmp = std::getenv("TMPDIR");
    setenv("TMP", tmp && *tmp ? tmp : "/tmp", 1);
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    static const FtListHooks hooks = {.list = Listed};
    ft_SetListHooks(&hooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kBases[] = {"http://www.example.com/talks/", "ftp://ftp.example.com/pub/",
                                         "file:///tmp/talks/", "http://www.example.com/"};
    g_base = kBases[data[0] & 3];
    HTRequest* req = www_request;
    HTRequest_clear(req);
    HTRequest_setAnchor(HTAnchor_findAddress(g_base.c_str()), req);
    g_names.clear();
    for (int bytewise = 0; bytewise < 2; bytewise++) {
        fetch_state = WwwFetchState{};
        fetch_state.on_entry = OnEntry;
        fetch_state.probe = (data[0] & 4) != 0;
        fetch_state.list_only = true;
        HTStream* s = HTDirList_new(req);
        if (bytewise)
            for (size_t i = 1; i < size; i++) HTStream_putc(s, (char)data[i]);
        else
            HTStream_write(s, reinterpret_cast<const char*>(data + 1), (int)(size - 1));
        HTStream_free(s);
    }
    fetch_state = WwwFetchState{};
    // The offered entries as rows of the dialog: every address row keeps
    // to the page's scheme.
    if (g_base.rfind("file:", 0) != 0) {
        GlxChar* url = glx_StringFromNative(g_base.c_str());
        int dirs = 0, files = 0;
        FtListing* l = ft_ListDirectory(url, nullptr, &dirs, &files, nullptr, nullptr);
        if (l) {
            for (const FtListRow& row : l->rows)
                if (row.marker.size() > 1) {
                    std::string m = glx_StringToStd(row.marker.c_str());
                    if (SchemeOf(m) != SchemeOf(g_base)) std::abort();
                }
            ft_ListFree(l);
        }
        glx_StringFree(url);
    }
    return 0;
}
