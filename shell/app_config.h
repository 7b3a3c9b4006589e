// app_config.h - installation settings and the program's resource files.
//
// Installation settings come from the kit's settings store (in place of
// the registry): key "Software\Zentrope\Kavalerion", whose value
// "CurrentVersion" names the sub-key holding KV_APP_DIR, KV_LOCALE_DIR and
// the rest.  Resource files are opened by name from the locale directory:
// <KV_LOCALE_DIR>/<locale>, joined with the program's directory when
// relative, computed once.
#pragma once
#include <string>
#include <cstddef>
#include <cstdint>
#include "resource/res.h"      // ResourceId: bit 31 selects the back end

extern const char* const app_InstallKey;   // "Software\\Zentrope\\Kavalerion"

// Settings by name into buf (zero-terminated): a positive count when found,
// 0 when not (or when buf cannot hold the answer).
int app_ConfigValue(const char* name, char* buf, size_t size);
// The same value as a string of any length; false when there is none.
bool app_ConfigString(const char* name, std::string* out);
// A value of the installation key's current-version sub-key: bytes
// delivered including the terminator, 0 when missing or too long.
int app_RegistryValue(const char* name, char* buf, size_t size);
// "ja", "fr", "de" or "C" from the user's language.
const char* app_LocaleName();

// Opens a resource file of the locale directory read-only; 0 on failure.
// A missing file prints "Missing resoure file: <path>" (so spelt) and ends the
// process with status 0 while no presentation exists, else is a fatal
// error (code 30).  The second argument is not used.
ResourceId app_OpenResourceFile(const char* file_name, int unused = 0);
// The same without the missing file's end: 0 when it cannot be opened.
ResourceId app_TryOpenResourceFile(const char* file_name);
void app_CloseResourceFile(ResourceId id);
// The locale directory (computed on first use), "" when there is none.
const char* app_LocaleDirectory();
// Tests: forget the computed locale directory.
void app_ResetLocaleDirectory();
