// app_init_pending.cpp - empty initialisers of the subsystems that have not
// joined the build yet.  Each is weak: the subsystem's own definition wins
// at link time.  Each records that it ran as a pending step.
#include "shell/app_init.h"
#include "shell/app_attrib.h"
#include "core/dbg.h"
#include "shell/app_doclink.h"
#include "shell/app_status.h"
#include "shell/app_import.h"
#include "shell/app_print.h"
#include "shell/app_docviews.h"
#include "shell/app_tooldlgs.h"
#include "shell/app_plugin.h"
#include "shell/app_viewbars.h"

#include <set>
#include <string>

static std::set<std::string>& pending() {
    static std::set<std::string> s;
    return s;
}

static void record(const char* name) { pending().insert(name); }

int app_StartupStepPending(const char* name) { return pending().count(name) ? 1 : 0; }

#define KV_PENDING_INIT(fn) \
    __attribute__((weak)) void fn() { record(#fn); }

KV_PENDING_INIT(show_ExportEnvironment)
KV_PENDING_INIT(www_find_capability_files)
KV_PENDING_INIT(font_Init)
__attribute__((weak)) int qve_system_init() { record("qve_system_init"); return 0; }
KV_PENDING_INIT(pres_OpenListInit)
KV_PENDING_INIT(pres_DefaultStyleInit)
KV_PENDING_INIT(ds_RegisterEvents)
KV_PENDING_INIT(www_shutdown)
KV_PENDING_INIT(raster_Init)
__attribute__((weak)) void psi_Init(const char* (*)()) { record("psi_Init"); }

// The slide show's glue lives in its own library (shell/app_show.cpp);
// without it the viewer is not available.
__attribute__((weak)) void app_ShowInit() {}
__attribute__((weak)) int app_ShowViewer(Presentation*, Scene*) {
    dbg_print("viewer: the slide show is not available; showing a document window\n");
    return 0;
}
__attribute__((weak)) int app_ShowFollowUrl(const GlxChar*, int) { return 0; }
__attribute__((weak)) GlxDialog* app_ViewerPanelOf(Presentation*) { return nullptr; }
__attribute__((weak)) int app_ShowKeepsOpen(Presentation*) { return 0; }
// The plug-in's cursor flags live there too; without it there is no host
// window whose cursor they would set.
__attribute__((weak)) void plg_BusyCursorOn() {}
__attribute__((weak)) void plg_CursorReset() {}
// The link status lives with the views (kv_shell_views); without them the
// viewer's panel shows no link.
__attribute__((weak)) int app_ViewerLinkStatus(Presentation*, const LinkRecord*) { return 0; }

// The import host lives in its own library (it needs the drawing model and
// the raster library); programs without it import nothing.
__attribute__((weak)) void app_ImportInit() {}

// Printing and publishing live in their own library too.
__attribute__((weak)) void app_PrintInit() {}

// The attributes notebook lives with the editor (app_attrib.cpp, in the
// import host's library); programs without it have none.
__attribute__((weak)) void app_AttribInit() {}
__attribute__((weak)) void app_AttribFirstShow() {}
// The document views live in their own library (kv_shell_views); programs
// without it keep the shell's own views.
__attribute__((weak)) void app_ViewModulesInit() {}
__attribute__((weak)) void app_ViewModulesShutdown() {}
__attribute__((weak)) void app_ViewWindowNew(GlxDialog*) {}
__attribute__((weak)) void app_ViewActivate(Presentation*, GlxDialog*, int) {}
__attribute__((weak)) void app_ViewDeactivate(Presentation*, GlxDialog*, int) {}
__attribute__((weak)) void app_ViewTrackMaster(Presentation*, GlxDialog*, int, Scene*) {}
__attribute__((weak)) void app_ViewNewPresentation(Presentation*) {}
__attribute__((weak)) void app_ViewSceneRefresh(Presentation*, Scene*) {}
// The outliner and the sorter live there too; without them their areas
// stay plain.
__attribute__((weak)) void app_DocViewsInit(GlxClass*, GlxClass*) {}
// The commands of the views' tool dialogs are bound there as well.
__attribute__((weak)) void app_ToolDialogsInit() {}
