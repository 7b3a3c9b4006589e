// app_config.cpp - installation settings through the kit's settings store,
// the locale directory and opening the program's resource files.
#include "shell/app_config.h"

#include <cstring>
#include <string>

#include "kit/glx.h"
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

int app_RegistryValue(const char* name, char* buf, size_t size) {
    std::string value;
    if (!name || !glx_SettingsQueryCurrent(app_InstallKey, name, &value)) return 0;
    if (!copy_out(value, buf, size)) return 0;
    return static_cast<int>(value.size() + 1);
}

int app_ConfigValue(const char* name, char* buf, size_t size) {
    if (!name) return 0;
    if (std::strncmp(name, "KV_LOCALE", 9) != 0) return app_RegistryValue(name, buf, size);
    const char* locale = app_LocaleName();
    if (name[9] == '\0')
        return copy_out(locale, buf, size) ? static_cast<int>(std::strlen(locale) + 1) : 0;
    if (std::strcmp(name, "KV_LOCALE_DIR") != 0) return app_RegistryValue(name, buf, size);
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
    return copy_out(dir, buf, size) ? static_cast<int>(dir.size() + 1) : 0;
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
        char buf[256];
        if (app_ConfigValue("KV_LOCALE_DIR", buf, sizeof buf) > 0) {
            GlxPath* value = glx_PathFromNative(buf);
            GlxPath* dir = glx_ProgramDirectory();
            glx_PathJoin(dir, value);      // an absolute value stands for itself
            s_locale_dir = glx_PathToStd(dir);
            glx_PathDestroy(dir);
            glx_PathDestroy(value);
        }
    }
    return s_locale_dir.c_str();
}

ResourceId app_OpenResourceFile(const char* file_name, int) {
    const char* dir = app_LocaleDirectory();
    if (!dir[0] || !file_name) return 0;
    std::string path = std::string(dir) + "/" + file_name;
    ResourceId id = 0;
    GlxPath* p = glx_PathFromNative(path.c_str());
    if (glx_FileAccess(p, GLX_ACCESS_EXISTS)) {
        glx_Guard([&] { id = app_ResOpenPath(path.c_str()); });
    }
    glx_PathDestroy(p);
    if (id == 0) {
        glx_DebugStdio(glx_DebugStdout(), "Missing resoure file: %s\n", path.c_str());
        if (!app_AnyPresentationExists()) app_ExitRun(0);
        else FatalError(APP_FATAL_EXCEPTION);
    }
    return id;
}

void app_CloseResourceFile(ResourceId id) {
    if (id) app_ResClosePath(id);
}
