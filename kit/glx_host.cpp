// glx_host.cpp - host services in place of the Windows kernel: the
// settings file (registry), threads, events, named mutexes, modules and
// temporary files.
#include "kit/glx_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/glx_mem.h"

// ---- settings store ------------------------------------------------------------

namespace {
// The lock guards every other field. keys maps a folded section name to its folded value names,
// while the values themselves keep the case they have in the file.
struct Settings {
    std::mutex lock;
    bool loaded = false;
    std::string file;
    std::map<std::string, std::map<std::string, std::string>> keys;
};
// Made on first use and not deleted, so code that still runs while the process exits can query
// settings without meeting a destroyed map or mutex.
Settings& settings() {
    static Settings* s = new Settings;
    return *s;
}

// The carriage return counts as blank, so a file with CRLF line ends reads the same as one with
// LF. A string of blanks alone gives "".
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Keys are compared without regard to case, as registry keys are.
std::string fold(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool readable(const std::string& p) { return !p.empty() && access(p.c_str(), R_OK) == 0; }

// The caller must hold s.lock. loaded is set before the search, so finding no file is remembered
// too, and the disk is not searched again until glx_SettingsReload.
void load_locked(Settings& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.keys.clear();
    s.file.clear();
    std::string candidates[3];
    if (const char* e = std::getenv("KV_SETTINGS_FILE")) candidates[0] = e;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME takes over. When it is absolute, ~/.config is
    // not tried at all.
    if (xdg && *xdg == '/') candidates[1] = std::string(xdg) + "/kavalerion/kavalerion.conf";
    else if (home && *home) candidates[1] = std::string(home) + "/.config/kavalerion/kavalerion.conf";
    candidates[2] = "/etc/kavalerion/kavalerion.conf";
    for (const std::string& c : candidates) {
        // The first readable candidate wins alone; files are not merged. Slots left empty above
        // are passed over by readable().
        if (readable(c)) { s.file = c; break; }
    }
    if (s.file.empty()) return;
    std::ifstream in(s.file);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // A header applies to the lines after it until the next one. A section that appears twice
        // goes on filling the same inner map.
        if (line.front() == '[' && line.back() == ']') {
            section = fold(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        // Lines without '=' and lines ahead of the first section header are dropped without an
        // error.
        if (eq == std::string::npos || section.empty()) continue;
        // Only the first '=' splits the line: "Opts=a=b" stores "a=b" under "opts". A later line
        // with the same name replaces the earlier value.
        s.keys[section][fold(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
    }
}
}  // namespace

// A null out only tests whether the value exists. On a false return *out is left as it was.
bool glx_SettingsQuery(const char* key, const char* value_name, std::string* out) {
    if (!key || !value_name) return false;
    Settings& s = settings();
    std::lock_guard<std::mutex> g(s.lock);
    load_locked(s);
    auto k = s.keys.find(fold(key));
    if (k == s.keys.end()) return false;
    auto v = k->second.find(fold(value_name));
    if (v == k->second.end()) return false;
    if (out) *out = v->second;
    return true;
}

// Two separate queries: for key "A\B" with CurrentVersion 2.0 the second one looks in "A\B\2.0".
// Each takes the settings lock for itself, so this must not be called with the lock held. An empty
// version counts as missing.
bool glx_SettingsQueryCurrent(const char* key, const char* name, std::string* out) {
    std::string version;
    if (!glx_SettingsQuery(key, "CurrentVersion", &version) || version.empty()) return false;
    std::string sub = std::string(key) + "\\" + version;
    return glx_SettingsQuery(sub.c_str(), name, out);
}

void glx_SettingsReload() {
    Settings& s = settings();
    std::lock_guard<std::mutex> g(s.lock);
    // The old map and path stay in memory until the next lookup, where load_locked clears them
    // before reading.
    s.loaded = false;
}

std::string glx_SettingsFilePath() {
    Settings& s = settings();
    std::lock_guard<std::mutex> g(s.lock);
    load_locked(s);
    return s.file;
}

// The first variable that is set and not empty decides, even if a later one names another
// language. "de_DE.UTF-8" is cut at '_' to "de", and "C.UTF-8" is caught by its "C." prefix.
std::string glx_UserLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "C";
        size_t end = s.find_first_of("_.@");
        return s.substr(0, end);
    }
    return "C";
}

// ---- threads -------------------------------------------------------------------

struct GlxThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable done_cv;
    // Set under lock once the thread function has returned. It exists because std::thread::join
    // has no timeout, so a timed join waits on done_cv instead.
    bool done = false;
};

GlxThread* glx_ThreadCreate(GlxThreadFunc fn, void* arg) {
    auto* t = new GlxThread;
    // The thread works on the record through the pointer t after fn returns, so the record must
    // outlive that last notify.
    t->thread = std::thread([t, fn, arg]() {
        fn(arg);
        std::lock_guard<std::mutex> g(t->lock);
        t->done = true;
        t->done_cv.notify_all();
    });
    return t;
}

bool glx_ThreadJoin(GlxThread* t, long timeout_ms) {
    {
        // A negative timeout waits without limit and 0 just tests. On a timeout nothing has
        // changed, and the caller may join again.
        std::unique_lock<std::mutex> g(t->lock);
        if (timeout_ms < 0) t->done_cv.wait(g, [t] { return t->done; });
        else if (!t->done_cv.wait_for(g, std::chrono::milliseconds(timeout_ms), [t] { return t->done; }))
            return false;
    }
    // done is set slightly before the thread has really ended. join() waits out the rest, so the
    // thread has let go of the lock before the record can be deleted. The joinable test lets a
    // second call pass.
    if (t->thread.joinable()) t->thread.join();
    return true;
}

void glx_ThreadDestroy(GlxThread* t) {
    if (!t) return;
    if (t->thread.joinable()) {
        bool finished;
        {
            std::lock_guard<std::mutex> g(t->lock);
            // Read under the lock because the thread writes it there. The block closes before
            // join(), since the ending thread may need the same lock.
            finished = t->done;
        }
        if (finished) {
            t->thread.join();
        } else {
            // Still running: let it finish on its own; its record is
            // deliberately kept (the thread touches it when it ends).
            t->thread.detach();
            return;
        }
    }
    delete t;
}

// Once joined or detached, the std::thread holds the empty id, which matches no running thread, so
// the answer is then false.
bool glx_ThreadIsCurrent(const GlxThread* t) { return t && t->thread.get_id() == std::this_thread::get_id(); }

// ---- events and mutexes -------------------------------------------------------------

struct GlxHostEvent {
    std::mutex lock;
    std::condition_variable cv;
    bool set = false;
    bool manual = true;
    // Guarded by g_named_lock and not by this event's own lock, which covers only set.
    int refs = 1;
    std::string name;
};

struct GlxHostMutex {
    std::timed_mutex mutex;
    int refs = 1;
    std::string name;
};

namespace {
// Guards both name maps and the reference counts of all events and mutexes, unnamed ones included.
std::mutex g_named_lock;
std::map<std::string, GlxHostEvent*>& named_events() {
    static auto* m = new std::map<std::string, GlxHostEvent*>;
    return *m;
}
std::map<std::string, GlxHostMutex*>& named_mutexes() {
    static auto* m = new std::map<std::string, GlxHostMutex*>;
    return *m;
}
}  // namespace

GlxHostEvent* glx_HostEventCreate(const char* name, bool manual_reset, bool initially_set) {
    std::lock_guard<std::mutex> g(g_named_lock);
    if (name && *name) {
        auto it = named_events().find(name);
        if (it != named_events().end()) {
            // An existing event is shared as it is: manual_reset and initially_set are ignored.
            // Each successful create needs its own release.
            it->second->refs++;
            return it->second;
        }
    }
    auto* e = new GlxHostEvent;
    e->manual = manual_reset;
    e->set = initially_set;
    if (name && *name) {
        e->name = name;
        named_events()[name] = e;
    }
    return e;
}

void glx_HostEventSet(GlxHostEvent* e) {
    std::lock_guard<std::mutex> g(e->lock);
    e->set = true;
    // A manual event stays set, so all waiters can go. An auto-reset event is used up by the first
    // waiter through, so waking more would be wasted.
    if (e->manual) e->cv.notify_all();
    else e->cv.notify_one();
}

void glx_HostEventReset(GlxHostEvent* e) {
    std::lock_guard<std::mutex> g(e->lock);
    e->set = false;
}

bool glx_HostEventWait(GlxHostEvent* e, long timeout_ms) {
    std::unique_lock<std::mutex> g(e->lock);
    // Waiting on the flag, not on the notify, covers spurious wake-ups and an event that was set
    // before the wait began.
    auto ready = [e] { return e->set; };
    if (timeout_ms < 0) e->cv.wait(g, ready);
    else if (!e->cv.wait_for(g, std::chrono::milliseconds(timeout_ms), ready)) return false;
    // Cleared under the same lock that saw it set, so one set lets one waiter through. Two sets
    // with no wait between them count as one.
    if (!e->manual) e->set = false;
    return true;
}

void glx_HostEventRelease(GlxHostEvent* e) {
    if (!e) return;
    // Counting down, unlisting and deleting under one lock keep a create with the same name from
    // finding an event that is about to go. No thread may still be waiting on it at the last
    // release.
    std::lock_guard<std::mutex> g(g_named_lock);
    if (--e->refs > 0) return;
    if (!e->name.empty()) named_events().erase(e->name);
    delete e;
}

// Shares by name as events do; "" and null give a private mutex. It comes back unlocked, whether
// new or shared.
GlxHostMutex* glx_HostMutexCreate(const char* name) {
    std::lock_guard<std::mutex> g(g_named_lock);
    if (name && *name) {
        auto it = named_mutexes().find(name);
        if (it != named_mutexes().end()) {
            it->second->refs++;
            return it->second;
        }
    }
    auto* m = new GlxHostMutex;
    if (name && *name) {
        m->name = name;
        named_mutexes()[name] = m;
    }
    return m;
}

// The lock is not recursive: a thread that holds it must unlock before locking again, and only the
// holder may unlock. False means the time ran out without getting it.
bool glx_HostMutexLock(GlxHostMutex* m, long timeout_ms) {
    if (timeout_ms < 0) {
        m->mutex.lock();
        return true;
    }
    return m->mutex.try_lock_for(std::chrono::milliseconds(timeout_ms));
}

void glx_HostMutexUnlock(GlxHostMutex* m) { m->mutex.unlock(); }

void glx_HostMutexRelease(GlxHostMutex* m) {
    if (!m) return;
    std::lock_guard<std::mutex> g(g_named_lock);
    // The mutex must be unlocked by the last release, because destroying a held std::timed_mutex
    // is undefined.
    if (--m->refs > 0) return;
    if (!m->name.empty()) named_mutexes().erase(m->name);
    delete m;
}

// ---- modules -------------------------------------------------------------------

struct GlxModule {
    void* handle;
};

namespace {
// One text per thread. A later success does not clear it, so it is meaningful only right after a
// call that returned null.
thread_local std::string t_module_error;
}

GlxModule* glx_ModuleLoad(const char* path) {
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded later.
    void* h = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!h) {
        const char* e = dlerror();
        t_module_error = e ? e : "no module path";
        return nullptr;
    }
    return new GlxModule{h};
}

GlxModule* glx_ModuleFindLoaded(const char* name) {
    if (!name) return nullptr;
    // RTLD_NOLOAD answers only for a library that is already in the process and loads nothing
    // itself.
    void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        const char* e = dlerror();
        t_module_error = e ? e : "module not loaded";
        return nullptr;
    }
    return new GlxModule{h};
}

void* glx_ModuleSymbol(GlxModule* m, const char* name) {
    if (!m || !name) return nullptr;
    // Drops any older error, so the text fetched after a failed dlsym belongs to this lookup.
    dlerror();
    void* sym = dlsym(m->handle, name);
    if (!sym) {
        const char* e = dlerror();
        t_module_error = e ? e : "symbol not found";
    }
    return sym;
}

std::string glx_ModuleLastError() { return t_module_error; }

void glx_ModuleRelease(GlxModule* m) {
    // The library stays loaded: callers keep function pointers from it and
    // the system never unloads what it loaded.
    delete m;
}

// ---- temporary files ------------------------------------------------------------

int glx_TempFileCreate(const char* dir, const char* name_template, std::string* out_path) {
    std::string d;
    if (dir && *dir) {
        d = dir;
    } else {
        // The first variable that is set and not empty is taken without checking that the folder
        // exists; a bad one shows up as a failure of mkstemps.
        for (const char* var : {"TMPDIR", "TEMP", "TMP"}) {
            const char* v = std::getenv(var);
            if (v && *v) { d = v; break; }
        }
        if (d.empty()) d = "/tmp";
    }
    std::string tmpl = name_template && *name_template ? name_template : "kvXXXXXX";
    size_t x = tmpl.find("XXXXXX");
    // A '/' is refused so that the template cannot lead out of the chosen folder.
    if (x == std::string::npos || tmpl.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // mkstemps wants the length of what follows the six X: for "kvXXXXXX.eps" x is 2 and the
    // length is 12, so the suffix is 4.
    int suffix = static_cast<int>(tmpl.size() - (x + 6));
    std::string full = d + "/" + tmpl;
    // mkstemps writes the chosen name over the X in place, so it needs a writable copy with its
    // terminator. The final path is read back from this buffer.
    std::unique_ptr<char[]> buf(new char[full.size() + 1]);
    std::memcpy(buf.get(), full.c_str(), full.size() + 1);
    int fd = mkstemps(buf.get(), suffix);   // O_EXCL, mode 0600
    if (fd < 0) return -1;
    fchmod(fd, 0600);
    if (out_path) *out_path = buf.get();
    // The caller owns the descriptor and the file, and has to close the one and remove the other.
    return fd;
}
