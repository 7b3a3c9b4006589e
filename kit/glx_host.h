// glx_host.h - host services in place of the Windows kernel: installation
// settings (in place of the registry), the user's language, threads,
// manual-reset events, named mutexes, loadable modules and temporary files.
#pragma once
#include <cstddef>
#include <string>

// ---- settings store ------------------------------------------------------
// A plain text file of sections and "name=value" lines:
//     [Software\Zentrope\Kavalerion]
//     CurrentVersion=2.0
//     [Software\Zentrope\Kavalerion\2.0]
//     KV_APP_DIR=/opt/kavalerion
// Looked for in $KV_SETTINGS_FILE, then $XDG_CONFIG_HOME/kavalerion/
// kavalerion.conf (or ~/.config/...), then /etc/kavalerion/kavalerion.conf.
// Lookups answer false when the file, the key or the value is missing.
bool glx_SettingsQuery(const char* key, const char* value_name, std::string* out);
// The value of `name` under the key named by `key`'s "CurrentVersion".
bool glx_SettingsQueryCurrent(const char* key, const char* name, std::string* out);
void glx_SettingsReload();           // forget the cached file (tests)
std::string glx_SettingsFilePath();  // the file in use, "" when none

// The user's language from LC_ALL / LC_MESSAGES / LANG: "en", "de", ...;
// "C" when unset or "C"/"POSIX".
std::string glx_UserLanguage();

// ---- threads -------------------------------------------------------------
struct GlxThread;
typedef void (*GlxThreadFunc)(void* arg);
GlxThread* glx_ThreadCreate(GlxThreadFunc fn, void* arg);
bool       glx_ThreadJoin(GlxThread* t, long timeout_ms);  // false on timeout (t kept)
void       glx_ThreadDestroy(GlxThread* t);                // detaches a running thread
bool       glx_ThreadIsCurrent(const GlxThread* t);
// Called by a thread that ran the kit's user interface (not the process's
// first thread) as it leaves, after its last loop: what the toolkit keeps
// for the whole process but set going on this thread (the picture cache
// and its timer) is given back here, since the process's end, which would
// otherwise free it, runs on another thread.
void       glx_UiThreadEnd();

// Events: manual-reset (stays set until reset) or auto-reset.  Named
// events and mutexes are shared inside the process by name.
struct GlxHostEvent;
GlxHostEvent* glx_HostEventCreate(const char* name, bool manual_reset, bool initially_set);
void glx_HostEventSet(GlxHostEvent* e);
void glx_HostEventReset(GlxHostEvent* e);
bool glx_HostEventWait(GlxHostEvent* e, long timeout_ms);  // -1: forever; false on timeout
void glx_HostEventRelease(GlxHostEvent* e);

struct GlxHostMutex;
GlxHostMutex* glx_HostMutexCreate(const char* name);
bool glx_HostMutexLock(GlxHostMutex* m, long timeout_ms);
void glx_HostMutexUnlock(GlxHostMutex* m);
void glx_HostMutexRelease(GlxHostMutex* m);

// ---- modules -------------------------------------------------------------
struct GlxModule;
GlxModule* glx_ModuleLoad(const char* path);            // null on failure
GlxModule* glx_ModuleFindLoaded(const char* name);      // by file name, null if not loaded
void*      glx_ModuleSymbol(GlxModule* m, const char* name);
std::string glx_ModuleLastError();
void       glx_ModuleRelease(GlxModule* m);             // the handle only

// ---- temporary files -----------------------------------------------------
// Create a new file with mode 0600 and an unpredictable name in `dir`
// (null: the user's temporary folder); the template must end in "XXXXXX"
// optionally followed by a suffix ("kvXXXXXX.eps").  Returns an open
// descriptor and the path, or -1 with errno set.
int glx_TempFileCreate(const char* dir, const char* name_template, std::string* out_path);
