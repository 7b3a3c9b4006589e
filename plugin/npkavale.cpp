// npkavale.cpp - libnpkavale.so, the library a browser loads to show
// presentations inside a web page.  It holds no presentation logic: it
// finds libkavaleer.so (through the installation settings, or next to
// itself), loads it once, and forwards the browser's calls to the
// library's plug-in entry points, looked up by name at every use (a
// missing one is skipped).  Its other jobs: keeping the plug-in window as
// large as its parent in full-page mode, and NPN_GetURL, which the main
// library calls on the browser's thread to follow a link.
//
// It never links libkavaleer.so, and nothing of the main library can end
// the browser: the library is loaded, never unloaded.
#include "plugin/np_iface.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/app_plugin.h"

#define NP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

NPNetscapeFuncs* g_pNavigatorFuncs = nullptr;
// The loaded main library; its address goes to PluginStart, so it lives
// as long as the process.
void* hDll = nullptr;

const char kMimeDescription[] = "application/x-zeb-kavalerion:zeb:Kavalerion (*.zeb)";
const char kName[] = "Kavalerion";
const char kDescription[] = "Kavalerion presentations in a web page, version 1, 0, 0, 1 (Zentrope Inc)";

// ---- the installation settings ------------------------------------------------------
// The settings file the rest of the program reads: plain "[key]" sections
// and "name=value" lines.  Bounded: at most kMaxFile bytes are read, a
// value longer than kMaxValue is refused.
const size_t kMaxFile = 1 << 20;
const size_t kMaxValue = PATH_MAX - 32;

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string fold(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string settings_file() {
    std::string candidates[3];
    if (const char* e = std::getenv("KV_SETTINGS_FILE")) candidates[0] = e;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') candidates[1] = std::string(xdg) + "/kavalerion/kavalerion.conf";
    else if (home && *home) candidates[1] = std::string(home) + "/.config/kavalerion/kavalerion.conf";
    candidates[2] = "/etc/kavalerion/kavalerion.conf";
    for (const std::string& c : candidates)
        if (!c.empty() && access(c.c_str(), R_OK) == 0) return c;
    return "";
}

// 1 found, 0 missing, -1 damaged (too long, a NUL, unreadable).
int settings_value(const std::string& file, const std::string& key, const char* name, std::string* out) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return 0;
    std::string text(kMaxFile + 1, '\0');
    size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (n > kMaxFile) return -1;
    text.resize(n);
    std::string want = fold(key), section;
    int found = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        std::string line = trim(text.substr(at, e - at));
        at = e + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = fold(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section != want) continue;
        if (fold(trim(line.substr(0, eq))) != fold(name)) continue;
        std::string v = trim(line.substr(eq + 1));
        if (v.size() > kMaxValue || v.find('\0') != std::string::npos) return -1;
        *out = v;
        found = 1;
    }
    return found;
}

// The folder this library was loaded from.
std::string own_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&own_folder), &info) || !info.dli_fname) return "";
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The main library's path, or "" when the settings are wrong.
std::string main_library_path() {
    const char key[] = "Software\\Zentrope\\Kavalerion";
    std::string file = settings_file(), version, dir;
    int r = file.empty() ? 0 : settings_value(file, key, "CurrentVersion", &version);
    if (r < 0) return "";
    if (r > 0) {
        if (version.empty() || version.find_first_of("\\/[]") != std::string::npos) return "";
        r = settings_value(file, std::string(key) + "\\" + version, "KV_APP_DIR", &dir);
        if (r < 0) return "";
        if (r > 0 && (dir.empty() || dir[0] != '/')) return "";
    }
    // No setting: the library lies next to this one.
    if (r == 0) dir = own_folder();
    if (dir.empty()) return "";
    std::string path = dir + "/libkavaleer.so";
    if (path.size() >= PATH_MAX) return "";
    return path;
}

template <typename F>
F entry(const char* name) {
    return hDll ? reinterpret_cast<F>(dlsym(hDll, name)) : nullptr;
}

PluginInstance* record_of(NPP instance) { return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr; }

// ---- the plug-in's side ---------------------------------------------------------------

NPError NPP_Initialize() {
    if (!hDll) {
        std::string path = main_library_path();
        if (path.empty()) return NPERR_MODULE_LOAD_FAILED_ERROR;
        struct stat st{};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return NPERR_MODULE_LOAD_FAILED_ERROR;
        hDll = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!hDll) return NPERR_MODULE_LOAD_FAILED_ERROR;
    }
    NPError result = NPERR_NO_ERROR;
    if (auto start = entry<int16_t (*)(void**)>("PluginStart")) result = start(&hDll);
    return result;
}

void NPP_Shutdown() {
    if (auto stop = entry<void (*)()>("PluginStop")) stop();
}

NPError NPP_New(NPMIMEType, NPP instance, uint16_t mode, int16_t, char**, char**, NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->memalloc) return NPERR_OUT_OF_MEMORY_ERROR;
    auto* r = static_cast<PluginInstance*>(g_pNavigatorFuncs->memalloc(sizeof(PluginInstance)));
    if (!r) return NPERR_OUT_OF_MEMORY_ERROR;
    std::memset(r, 0, sizeof *r);
    r->mode = int16_t(mode);
    auto pnew = entry<void* (*)(void*)>("PluginNew");
    r->app_thread = pnew ? pnew(instance) : nullptr;
    if (pnew && !r->app_thread) {
        // The main library's application thread has ended (a fatal status):
        // this instance cannot show anything.
        if (g_pNavigatorFuncs->memfree) g_pNavigatorFuncs->memfree(r);
        return NPERR_GENERIC_ERROR;
    }
    instance->pdata = r;
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* r = record_of(instance);
    if (r) {
        if (auto del = entry<void (*)(PluginInstance*)>("PluginDelete")) del(r);
        if (g_pNavigatorFuncs && g_pNavigatorFuncs->memfree) g_pNavigatorFuncs->memfree(r);
    }
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

void npp_ParentClientSize(PluginInstance* r) {
    int w = 0, h = 0;
    if (r->parent && r->parent->client_size) r->parent->client_size(r->parent, &w, &h);
    r->width = w;
    r->height = h;
}

void npp_FitWindow(PluginInstance* r) {
    if (r->window && r->window->resize) r->window->resize(r->window, r->width, r->height);
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!window) return NPERR_GENERIC_ERROR;
    PluginInstance* r = record_of(instance);
    if (!r) return NPERR_INVALID_INSTANCE_ERROR;
    auto* w = static_cast<PlgWindow*>(window->window);
    if (w && w->size < sizeof(PlgWindow)) return NPERR_GENERIC_ERROR;
    if (!w) {
        // The browser withdrew the window; the next one is a first one.
        // The main library is told, so that it stops using the window.
        if (r->window) {
            r->window = nullptr;
            if (auto set = entry<void (*)(PluginInstance*)>("PluginSetWindow")) set(r);
        }
        return NPERR_NO_ERROR;
    }
    if (!r->window) {
        r->window = w;
        r->parent = w->parent;
        npp_ParentClientSize(r);
        if (auto set = entry<void (*)(PluginInstance*)>("PluginSetWindow")) set(r);
        return NPERR_NO_ERROR;
    }
    if (r->mode == NP_FULL) {
        int old_w = r->width, old_h = r->height;
        npp_ParentClientSize(r);
        // The page fills the browser's window: it follows every change of
        // the parent's size.
        if (r->width != old_w || r->height != old_h) npp_FitWindow(r);
    }
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t* stype) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (stype) *stype = NP_ASFILE;
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream*, const char* fname) {
    PluginInstance* r = record_of(instance);
    if (!r) return;
    if (auto open = entry<void* (*)(PluginInstance*, const char*)>("PluginStreamAsFile")) open(r, fname);
}

int32_t NPP_WriteReady(NPP, NPStream*) { return 0x0FFFFFFF; }
int32_t NPP_Write(NPP, NPStream*, int32_t, int32_t len, void*) { return len; }
NPError NPP_DestroyStream(NPP, NPStream*, NPError) { return NPERR_NO_ERROR; }
void NPP_Print(NPP, NPPrint*) {}

}  // namespace

// ---- exports -------------------------------------------------------------------------------

NP_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* f) {
    if (!f || f->size < NP_PLUGIN_FUNCS_MIN) return NPERR_INVALID_FUNCTABLE_ERROR;
    f->version = uint16_t(NP_VERSION_MAJOR << 8 | NP_VERSION_MINOR);
    f->newp = NPP_New;
    f->destroy = NPP_Destroy;
    f->setwindow = NPP_SetWindow;
    f->newstream = NPP_NewStream;
    f->destroystream = NPP_DestroyStream;
    f->asfile = NPP_StreamAsFile;
    f->writeready = NPP_WriteReady;
    f->write = NPP_Write;
    f->print = NPP_Print;
    f->event = nullptr;
    return NPERR_NO_ERROR;
}

NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs* f) {
    if (!f) return NPERR_INVALID_FUNCTABLE_ERROR;
    g_pNavigatorFuncs = f;
    if ((f->version >> 8) != NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if (f->size < NP_NETSCAPE_FUNCS_MIN) return NPERR_INVALID_FUNCTABLE_ERROR;
    return NPP_Initialize();
}

NP_EXPORT NPError NP_Shutdown() {
    NPP_Shutdown();
    g_pNavigatorFuncs = nullptr;
    return NPERR_NO_ERROR;
}

// What a host on this platform asks to register the plug-in.
NP_EXPORT const char* NP_GetMIMEDescription() { return kMimeDescription; }
NP_EXPORT NPError NP_GetValue(void*, int variable, void* value) {
    if (!value) return NPERR_GENERIC_ERROR;
    switch (variable) {
    case NPPVpluginNameString: *static_cast<const char**>(value) = kName; return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString: *static_cast<const char**>(value) = kDescription; return NPERR_NO_ERROR;
    default: return NPERR_GENERIC_ERROR;
    }
}

// ---- the host's services ------------------------------------------------------------------
// Each forwards to its slot of the host's table; without a table (or the
// slot) the answer is an error or nothing.

NP_EXPORT NPError NPN_GetURL(NPP instance, const char* url, const char* window) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->geturl) return NPERR_GENERIC_ERROR;
    return g_pNavigatorFuncs->geturl(instance, url, window);
}
NP_EXPORT NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len, const char* buf,
                              NPBool file) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->posturl) return NPERR_GENERIC_ERROR;
    return g_pNavigatorFuncs->posturl(instance, url, window, len, buf, file);
}
NP_EXPORT NPError NPN_RequestRead(NPStream* stream, NPByteRange* ranges) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->requestread) return NPERR_GENERIC_ERROR;
    return g_pNavigatorFuncs->requestread(stream, ranges);
}
NP_EXPORT NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window, NPStream** stream) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->newstream) return NPERR_GENERIC_ERROR;
    return g_pNavigatorFuncs->newstream(instance, type, window, stream);
}
NP_EXPORT int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->write) return -1;
    return g_pNavigatorFuncs->write(instance, stream, len, buffer);
}
NP_EXPORT NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPError reason) {
    if (!g_pNavigatorFuncs || !g_pNavigatorFuncs->destroystream) return NPERR_GENERIC_ERROR;
    return g_pNavigatorFuncs->destroystream(instance, stream, reason);
}
NP_EXPORT void NPN_Status(NPP instance, const char* message) {
    if (g_pNavigatorFuncs && g_pNavigatorFuncs->status) g_pNavigatorFuncs->status(instance, message);
}
NP_EXPORT const char* NPN_UserAgent(NPP instance) {
    return g_pNavigatorFuncs && g_pNavigatorFuncs->uagent ? g_pNavigatorFuncs->uagent(instance) : nullptr;
}
NP_EXPORT void* NPN_MemAlloc(uint32_t size) {
    return g_pNavigatorFuncs && g_pNavigatorFuncs->memalloc ? g_pNavigatorFuncs->memalloc(size) : nullptr;
}
NP_EXPORT void NPN_MemFree(void* ptr) {
    if (g_pNavigatorFuncs && g_pNavigatorFuncs->memfree) g_pNavigatorFuncs->memfree(ptr);
}
NP_EXPORT void NPN_ReloadPlugins(NPBool reload_pages) {
    if (g_pNavigatorFuncs && g_pNavigatorFuncs->reloadplugins) g_pNavigatorFuncs->reloadplugins(reload_pages);
}
NP_EXPORT void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor) {
    if (plugin_major) *plugin_major = NP_VERSION_MAJOR;
    if (plugin_minor) *plugin_minor = NP_VERSION_MINOR;
    int v = g_pNavigatorFuncs ? g_pNavigatorFuncs->version : 0;
    if (netscape_major) *netscape_major = v >> 8;
    if (netscape_minor) *netscape_minor = v & 0xff;
}
