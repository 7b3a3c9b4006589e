// bench_program.h - the program's start-up for the benchmarks that run
// it in their own process: the environment (no display, the build tree's
// settings, a home folder of its own) and the resources, commands, view
// classes and main window the program sets up.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/evt.h"
#include "document/pres_model.h"
#include "editor/qve_view.h"
#include "raster/raster.h"
#include "shell/app_cmd.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_xtip.h"

namespace bench {

// No display and the settings of the build tree the benchmark was built in.
inline void ProgramEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("KV_SETTINGS_FILE")) {
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = 0;
            std::string dir(exe);
            dir.erase(dir.find_last_of('/'));
            setenv("KV_SETTINGS_FILE", (dir + "/kavalerion.conf").c_str(), 1);
            setenv("KV_BUILD_DIR", dir.c_str(), 0);
        }
    }
}

// The environment, a fresh home folder (removed at exit) and the
// program's start-up up to its main window.
inline void StartProgram() {
    ProgramEnvironment();
    static char home[] = "/tmp/kvbenchXXXXXX";
    if (::mkdtemp(home)) {
        setenv("HOME", home, 1);
        atexit([] { std::filesystem::remove_all(home); });
    }
    setenv("ZEB_NO_MDI_LAF", "1", 1);
    app_ResourcesInit();
    msg_Init();
    command_table_register();
    xtip_MyConfirmClass();
    xtip_DialogClass();
    qve_system_init();
    raster_Init();
    pres_OpenListInit();
    main_window_build();
    EventRecord e{};
    e.category = 16;
    e.code = 66;
    evt_broadcast(&e);
}

}  // namespace bench
