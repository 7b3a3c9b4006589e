// app_config.cpp - installation settings through the kit's settings store,
// the locale directory and opening the program's resource files.
#include "shell/app_config.h"

#include <cstring>
#include <string>

#include "kit/glx.h"
#include "resource/res.h"
#include "shell/app_fatal.h"
#include "shell/app_res.h"
#include "shell/app_shell.h"

const char* const app_InstallKey = "Software\\Zentrope\\Kavalerion";

static bool copy_out(const std::string& value, char* buf, size_t size) {
    if (!buf || size == 0 || value.size() + 1 > size) return false;
    std::memcpy(buf, value.c_str(), value.size() + 1);
    return true;
}

const char* app_LocaleName() {
    std::string lang = glx_UserLanguage();
    if (lang == "ja") return "ja";
    if (lang == "fr") return "fr";
    if (lang == "de") return "de";
    return "C";
}

// The value of an installation setting, of any length.
static bool registry_string(const char* name, std::string* out) {
    return name && glx_SettingsQueryCurrent(app_InstallKey, name, out);
}

int app_RegistryValue(const char* name, char* buf, size_t size) {
    std::string value;
    if (!registry_string(name, &value)) return 0;
    if (!copy_out(value, buf, size)) return 0;
    return static_cast<int>(value.size() + 1);
}

bool app_ConfigString(const char* name, std::string* out) {
    if (!name || !out) return false;
    if (std::strncmp(name, "KV_LOCALE", 9) != 0) return registry_string(name, out);
    const char* locale = app_LocaleName();
    if (name[9] == '\0') {
        *out = locale;
        return true;
    }
    if (std::strcmp(name, "KV_LOCALE_DIR") != 0) return registry_string(name, out);
    std::string base;
    if (!glx_SettingsQueryCurrent(app_InstallKey, "KV_LOCALE_DIR", &base)) base = "./locale";
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    std::string dir = base + "/" + locale;
    // A locale without a folder of its own uses the neutral one, so that a
    // French user of an installation without French resources still starts.
    if (std::strcmp(locale, "C") != 0) {
        GlxPath* p = glx_PathFromNative(dir.c_str());
        if (!glx_PathIsAbsolute(p)) {
            GlxPath* prog = glx_ProgramDirectory();
            glx_PathJoin(prog, p);
            glx_PathDestroy(p);
            p = prog;
        }
        bool exists = glx_FileAccess(p, GLX_ACCESS_EXISTS);
        glx_PathDestroy(p);
        if (!exists) dir = base + "/C";
    }
    *out = dir;
    return true;
}

int app_ConfigValue(const char* name, char* buf, size_t size) {
    std::string value;
    if (!app_ConfigString(name, &value) || !copy_out(value, buf, size)) return 0;
    return static_cast<int>(value.size() + 1);
}

// ---- resource files ----------------------------------------------------------

static std::string s_locale_dir;
static bool s_locale_dir_done = false;

void app_ResetLocaleDirectory() {
    s_locale_dir.clear();
    s_locale_dir_done = false;
}

const char* app_LocaleDirectory() {
    if (!s_locale_dir_done) {
        s_locale_dir_done = true;
        // No fixed buffer: an installation may live deep in the tree.
        std::string value_text;
        if (app_ConfigString("KV_LOCALE_DIR", &value_text) && !value_text.empty()) {
            GlxPath* value = glx_PathFromNative(value_text.c_str());
            GlxPath* dir = glx_ProgramDirectory();
            glx_PathJoin(dir, value);      // an absolute value stands for itself
            s_locale_dir = glx_PathToStd(dir);
            glx_PathDestroy(dir);
            glx_PathDestroy(value);
        }
        // The lower layers open their dialogs' files by name through the
        // kit's resource provider: it looks in the same folder first, so a
        // folder found only through the default (no settings file) serves
        // them too.
        if (!s_locale_dir.empty()) res_SetKitResourceDir(s_locale_dir.c_str());
    }
    return s_locale_dir.c_str();
}

// The resource file's path in the locale folder (the current folder when
// there is none).
static std::string resource_path(const char* file_name) {
    const char* dir = app_LocaleDirectory();
    return std::string(dir && dir[0] ? dir : ".") + "/" + file_name;
}

ResourceId app_TryOpenResourceFile(const char* file_name) {
    if (!file_name) return 0;
    std::string path = resource_path(file_name);
    ResourceId id = 0;
    GlxPath* p = glx_PathFromNative(path.c_str());
    if (glx_FileAccess(p, GLX_ACCESS_EXISTS)) {
        glx_Guard([&] { id = app_ResOpenPath(path.c_str()); });
    }
    glx_PathDestroy(p);
    return id;
}

ResourceId app_OpenResourceFile(const char* file_name, int) {
    if (!file_name) return 0;
    // Without a folder the file is missing all the same: said, not silent.
    ResourceId id = app_TryOpenResourceFile(file_name);
    if (id == 0) {
        glx_DebugStdio(glx_DebugStdout(), "Missing resoure file: %s\n", resource_path(file_name).c_str());
        if (!app_AnyPresentationExists()) app_ExitRun(0);
        else FatalError(APP_FATAL_EXCEPTION);
    }
    return id;
}

void app_CloseResourceFile(ResourceId id) {
    if (id) app_ResClosePath(id);
}
