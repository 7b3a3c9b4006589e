// private_dir.cpp - the user's private folder (see private_dir.h).
#include "core/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The process's folder: one for the process, as the files in it are.
std::string g_folder;
bool g_told = false;
UtilPrivateFolderHook g_hook = nullptr;

std::string base_folder() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && v[0] == '/') return v;
    }
    return "/tmp";
}

// A folder (not a link) of this user's, closed to others.
bool ours(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 077) == 0 || chmod(dir.c_str(), 0700) == 0;
}

}  // namespace

void util_SetPrivateFolderHook(UtilPrivateFolderHook hook) { g_hook = hook; }

const char* util_PrivateFolder() {
    if (!g_folder.empty() && ours(g_folder)) return g_folder.c_str();
    g_folder.clear();
    const std::string usual = base_folder() + "/kavalerion-" + std::to_string(geteuid());
    if ((mkdir(usual.c_str(), 0700) == 0 || errno == EEXIST) && ours(usual)) {
        g_folder = usual;
        return g_folder.c_str();
    }
    // The name is taken by something not ours: a folder nobody can have
    // planted, made fresh.
    std::string tmpl = usual + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return nullptr;
    g_folder = buf.data();
    if (!g_told && g_hook) {
        g_told = true;
        g_hook(usual.c_str(), g_folder.c_str());
    }
    return g_folder.c_str();
}
