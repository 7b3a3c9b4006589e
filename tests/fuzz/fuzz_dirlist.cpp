// Fuzz target: folder listings of the open and save-as dialogs.  The
// bytes are what a web server answers for a folder URL (entry names and
// their folder flags, the address it answered) and the filter typed in
// the dialog; the same names are then made as files of a scratch folder
// and listed locally.  Every row of either listing is classified and
// asked whether it is readable, as the dialogs do.
//
// Input: lines; the first is the filter text, the second the URL, every
// further line an entry whose first byte is its folder flag (odd: a
// folder).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/dbg.h"
#include "document/ft_dirlist.h"
#include "kit/glx.h"

namespace {
struct Answer {
    std::vector<std::pair<std::string, int>> entries;
    std::string address;
} g_answer;

int remote_list(const GlxChar*, FtListEntry entry, void* context, GlxChar** address) {
    for (const auto& e : g_answer.entries) {
        GlxChar* n = glx_StringFromNativeN(e.first.data(), e.first.size());
        entry(context, n, e.second);
        glx_StringFree(n);
    }
    *address = g_answer.address.empty() ? nullptr
                                        : glx_StringFromNativeN(g_answer.address.data(), g_answer.address.size());
    return 1;
}

void walk(FtListing* l) {
    if (!l) return;
    for (int row = 0; row < int(l->rows.size()); row++) {
        ft_ListRowKind(l, row);
        ft_ListRowKindResolve(l, row);
        ft_ListRowReadable(l, row);
    }
    // Out of range rows are answered too.
    ft_ListRowKind(l, -1);
    ft_ListRowKind(l, int(l->rows.size()));
    ft_ListFree(l);
}

std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    static const FtListHooks hooks = {.list = remote_list};
    ft_SetListHooks(&hooks);
    char name[] = "/tmp/kv-fuzz-dirlist-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    g_dir = name;
    std::atexit([] {
        std::string cmd = "rm -rf '" + g_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() < 200; i++) {
        if (data[i] == '\n') lines.emplace_back();
        else lines.back().push_back(char(data[i]));
    }
    std::string filter = lines[0];
    std::string url = lines.size() > 1 ? lines[1] : "";
    g_answer = {};
    for (size_t i = 2; i < lines.size(); i++)
        if (!lines[i].empty()) g_answer.entries.push_back({lines[i].substr(1), lines[i][0] & 1});
    if (!g_answer.entries.empty() && (g_answer.entries.back().second & 2)) g_answer.address = url;

    GlxChar* pattern = glx_StringFromNativeN(filter.data(), filter.size());
    // The remote road, with the URL as typed under a web scheme.
    std::string full = "http://www.example.com/" + url;
    GlxChar* u = glx_StringFromNativeN(full.data(), full.size());
    int dirs = 0, files = 0;
    GlxChar* address = nullptr;
    walk(ft_ListDirectory(u, nullptr, &dirs, &files, &address, pattern));
    glx_StringFree(address);
    glx_StringFree(u);

    // The local road: the entries as files and folders of the scratch folder.
    std::vector<std::string> made;
    for (const auto& e : g_answer.entries) {
        if (made.size() >= 32 || e.first.empty() || e.first.find('/') != std::string::npos ||
            e.first.find('\0') != std::string::npos || e.first == "." || e.first == ".." || e.first.size() > 200)
            continue;
        std::string p = g_dir + "/" + e.first;
        if (e.second ? ::mkdir(p.c_str(), 0700) == 0 : [&] {
                int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (fd >= 0) ::close(fd);
                return fd >= 0;
            }())
            made.push_back(p);
    }
    GlxChar* local = glx_StringFromNative(g_dir.c_str());
    walk(ft_ListDirectory(local, nullptr, &dirs, &files, nullptr, pattern));
    glx_StringFree(local);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (::rmdir(it->c_str()) != 0) ::unlink(it->c_str());
    glx_StringFree(pattern);
    return 0;
}
