// app_main.cpp - start-up and shut-down of the system.
//
// Start-up runs in a fixed order because later steps use what earlier ones
// made: the message boxes need "notices.vr" before anything can fail
// visibly, the command table must exist before any dialog or window is
// loaded, and the main window needs the text engine, the drawing system
// and the open-presentation list.  Every step is recorded in the start-up
// log by name.
#include "shell/app_main.h"
#include "shell/app_filedlg.h"
#include "shell/app_clipbridge.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/qxdr_kit.h"
#include "core/dbg.h"
#include "core/exit.h"
#include "core/loop.h"
#include "core/private_dir.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_event.h"
#include "shell/app_banner.h"
#include "shell/app_busy.h"
#include "shell/app_config.h"
#include "text/font_driver.h"
#include "shell/app_cmd.h"
#include "shell/app_fatal.h"
#include "shell/app_import.h"
#include "shell/app_print.h"
#include "shell/app_init.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_webopen.h"
#include "document/ft_open.h"
#include "document/pres_model.h"
#include "shell/app_res.h"
#include "shell/app_windows.h"
#include "shell/app_xtip.h"
#include "web/ht_fwriter.h"
#include "web/web_prompt.h"

// ---- plug-in mode ------------------------------------------------------------

// Written on the host's thread, read on the application thread.  The
// process flag stays once the plug-in started: PluginStop clears the mode,
// but the process is still the host's and is never ended from here.
static std::atomic<int> s_plugin_mode{0};
static std::atomic<int> s_plugin_process{0};
int  plg_IsPluginMode() { return s_plugin_mode.load(); }
void plg_SetPluginMode(int on) {
    s_plugin_mode.store(on ? 1 : 0);
    if (on) s_plugin_process.store(1);
}
static int plugin_process() { return s_plugin_process.load(); }
// In plug-in mode an exit path (a fatal status, out of memory) ends the
// application thread's loop, never the host's process.
static void plugin_exit_hook() { glx_EventLoopStop(); }

// ---- the start-up log ----------------------------------------------------------

static std::vector<std::string>& startup_log() {
    static std::vector<std::string> log;
    return log;
}
void app_StartupLogClear() { startup_log().clear(); }
void app_StartupLogAppend(const char* name) { startup_log().emplace_back(name); }
int  app_StartupLogCount() { return static_cast<int>(startup_log().size()); }
const char* app_StartupLogEntry(int index) {
    if (index < 0 || index >= app_StartupLogCount()) return nullptr;
    return startup_log()[static_cast<size_t>(index)].c_str();
}

struct StartupStep {
    const char* name;
    void (*run)();
};

static void run_steps(const StartupStep* steps, size_t count) {
    for (size_t i = 0; i < count; i++) {
        app_StartupLogAppend(steps[i].name);
        steps[i].run();
    }
}

static void dialog_classes() {
    // my_vconfirm first: asking for it creates xtipConfirm, its parent.
    xtip_MyConfirmClass();
    xtip_DialogClass();
    xtip_ConfirmClass();
}

// Step 7: before the banner.
static const StartupStep s_early_steps[] = {
    {.name = "ft_Init", .run = ft_Init},
    {.name = "show_ExportEnvironment", .run = show_ExportEnvironment},
    {.name = "msg_Init", .run = msg_Init},
    {.name = "command_table_register", .run = command_table_register},
    {.name = "dialog_classes", .run = dialog_classes},
};
static_assert(sizeof s_early_steps / sizeof s_early_steps[0] == 5, "early start-up steps");

// Web access reaches the current presentation's transfer display, status
// line and the busy cursor through these; then it reads the capability
// files.
// Without a presentation there is no status line to write to.
static int web_transfer_active() { return pres_Current() ? app_TransferActive(pres_Current()) : 0; }
static void web_transfer_begin() { if (pres_Current()) app_TransferBegin(pres_Current()); }
static void web_transfer_end() { if (pres_Current()) app_TransferEnd(pres_Current()); }
static void web_status_text(const char* text) {
    if (!pres_Current()) return;
    GlxChar* t = glx_StringFromNative(text ? text : "");
    app_StatusText(pres_Current(), t);
    glx_StringFree(t);
}
static void web_status_progress(int percent) { if (pres_Current()) app_StatusProgress(pres_Current(), percent); }
static void web_status_clear() { if (pres_Current()) app_StatusClear(pres_Current()); }

static void web_access_start() {
    static const WebAppHooks hooks = {
        .transfer_active = web_transfer_active,
        .transfer_begin = web_transfer_begin,
        .transfer_end = web_transfer_end,
        .status_text = web_status_text,
        .status_progress = web_status_progress,
        .status_clear = web_status_clear,
        .busy_begin = app_BusyBegin,
        .busy_end = app_BusyEnd,
    };
    web_prompt_set_app_hooks(&hooks);
    www_find_capability_files();
    // The open road and the open dialog reach remote documents through it.
    app_WebOpenInit();
}

// Step 9: after the banner.
static const StartupStep s_late_steps[] = {
    {.name = "www_find_capability_files", .run = web_access_start},
    {.name = "font_Init", .run = font_Init},
    {.name = "qve_system_init", .run = [] { (void)qve_system_init(); }},
    {.name = "pres_OpenListInit", .run = pres_OpenListInit},
    {.name = "main_window_build", .run = main_window_build},
    {.name = "pres_DefaultStyleInit", .run = pres_DefaultStyleInit},
    {.name = "ds_RegisterEvents", .run = ds_RegisterEvents},
};
static_assert(sizeof s_late_steps / sizeof s_late_steps[0] == 7, "late start-up steps");

// ---- services the lower layers borrow from the shell ---------------------------

static int hook_pref_bool(const char* name) {
    if (!name) return -1;
    if (!std::strcmp(name, "backup")) return pref_Backup();
    if (!std::strcmp(name, "thumbnails")) return pref_Thumbnails();
    if (!std::strcmp(name, "compress")) return pref_Compress();
    if (!std::strcmp(name, "morph")) return pref_Morph();
    return -1;
}

static void hook_status_text(const GlxChar* text) { app_DocumentStatusText(text); }
static int hook_follow_link(const GlxChar* url, int mode) { return app_ShowFollowUrl(url, mode); }

static void* hook_view_window(Presentation* pres, int kind) { return app_ViewWindow(pres, kind); }

static const PresShellHooks s_pres_shell_hooks = {
    .notice = app_DocumentNotice,
    .string = app_StringRef,
    .pref_bool = hook_pref_bool,
    .busy_begin = app_BusyBegin,
    .busy_end = app_BusyEnd,
    .status_text = hook_status_text,
    .stop_pressed = app_StopRequested,
    .show_presentation = app_ShowPresentation,
    .follow_link = hook_follow_link,
    .view_window = hook_view_window,
};

// The status line's bar and Stop button during a local load or save: the
// bar of the current presentation's windows, where the load's texts go; the
// Stop buttons of the presentation the file layer names (a presentation
// closed meanwhile has no windows left: only the Stop filter goes).
static void file_progress(int percent) { if (pres_Current()) app_StatusProgress(pres_Current(), percent); }
static void file_stop_arm(Presentation* pres, int on) {
    if (!pres_IsOpen(pres)) pres = nullptr;
    if (on) app_TransferBegin(pres);
    else app_TransferEnd(pres);
}
static const FtProgressHooks s_file_progress_hooks = {.progress = file_progress, .stop_arm = file_stop_arm};

// The installation's locale setting for the font layer (0 when read).
static int font_locale_setting(char* buf, size_t size) { return app_ConfigValue("KV_LOCALE", buf, size) > 0 ? 0 : -1; }

// The clipboard's private folder had to be replaced: the user is told
// once, with the folder used now.
static void private_folder_replaced(const char*, const char* used) {
    GlxChar* where = glx_StringFromNative(used);
    msg_NoticePost(app_ShellNoticeObject(), "CLIP1001", where);
    glx_StringFree(where);
}

static void register_services() {
    exit_set_plugin_hooks(plugin_process, plugin_exit_hook);
    util_SetPrivateFolderHook(private_folder_replaced);
    font_SetLocaleSource(font_locale_setting);
    font_SetStringSource(app_StringRef);
    util_set_input_filter_hooks(app_InputFilterPush, app_InputFilterPop);
    util_set_stop_hook(app_StopRequested);
    qxdr_set_compress_hook(pref_Compress);
    pres_SetShellHooks(&s_pres_shell_hooks);
    app_ClipBridgeInit();
    ft_SetProgressHooks(&s_file_progress_hooks);
    app_FileDialogsInit();
    raster_Init();
    psi_Init(app_LocaleDirectory);
    app_ImportInit();
    app_ShowInit();
    app_PrintInit();
}

static const char* program_name(char** argv) {
    const char* name = glx_IsStarted() ? glx_ProgramName() : nullptr;
    if ((!name || !name[0]) && argv && argv[0]) name = argv[0];
    return name ? name : "kavaleer";
}

// Whether the command line asks for the usage (read as app_ParseOptions
// reads it: the values of "-laf", "-display" and "-d" are skipped).
static bool help_asked(int argc, char** argv) {
    AppOptions o;
    app_ParseOptions(argc, argv, &o);
    bool help = o.help != 0;
    app_FreeOptions(&o);
    return help;
}

void app_Start(int argc, char** argv, AppOptions* opts) {
    // 1. Tracing off before anything can trace.
    dbg_trace_off();
    glx_UiSetPreference("inputmethodstyle", "2");
    register_services();

    // 2. The kit.
    try {
        glx_Startup(argc, argv);
        // "-help" needs no display: the usage is printed before the user
        // interface starts.
        if (!plg_IsPluginMode() && help_asked(argc, argv)) {
            app_PrintHelp(stdout, program_name(argv));
            glx_Exit(0);
        }
        // The display: without one the program cannot start (status 2).
        glx_UiStartOrExit(program_name(argv));
    } catch (const GlxException& e) {
        if (glx_ExceptionIsA(e, &glx_ExArg))
            glx_DebugStdio(glx_DebugStderr(), "%s: %s\n", program_name(argv), e.message().c_str());
        else
            glx_DebugStdio(glx_DebugStderr(), "Cannot start %s.\n", program_name(argv));
        glx_Exit(2);
    }

    // The resource layer, through which the kit reads dialogs and images.
    app_ResourcesInit();

    // 3. and 4. The mode and the options.
    *opts = AppOptions{};
    if (plg_IsPluginMode()) {
        app_SetMode(APP_MODE_VIEW_ONLY);
        opts->no_banner = 1;
        // Nobody in the browser's page is asked: no document goes to
        // another program.
        www_set_handoff_refused(1);
    } else {
        app_ParseOptions(argc, argv, opts);
        if (opts->help) {
            app_PrintHelp(glx_DebugStdout(), program_name(argv));
            app_FreeOptions(opts);
            glx_Exit(0);
        }
        if (opts->debug_output) dbg_open(opts->debug_output);
        app_SetMode(app_ModeFor(argc > 0 ? argv[0] : nullptr, opts));
    }
    dbg_print("kavaleer: mode %d, %d document(s)\n", app_Mode(), opts->count);
    if (opts->ignored) dbg_print("kavaleer: %d document name(s) beyond the tenth ignored\n", opts->ignored);

    // 5. Signals.
    if (!plg_IsPluginMode()) install_signal_handlers();

    // 6. The kit's default font.
    glx_FontSetDefault("family:Arial");

    // 7. Before the banner.
    run_steps(s_early_steps, sizeof s_early_steps / sizeof s_early_steps[0]);

    // 8. The banner and the busy cursor.
    bool banner = !opts->no_banner && !plg_IsPluginMode();
    if (banner) {
        app_StartupLogAppend("banner");
        app_BannerShow();
        app_BusyBegin();
    }

    // 9. The rest of the system.
    run_steps(s_late_steps, sizeof s_late_steps / sizeof s_late_steps[0]);

    // 10. The start-up documents.
    app_StartupLogAppend("open_startup_documents");
    open_startup_documents(app_Mode(), opts->documents, opts->count);

    // 11. 12.
    if (banner) app_BusyEnd();
    if (!app_IsViewOnly()) app_MaximiseOnSmallScreen();
}

void app_RunLoop() {
    // The user quit while start-up was still opening its documents.
    if (app_Quitting()) return;
    if (std::getenv("ZEB_NO_GALAXY_HANDLER")) {
        util_run_loop();
        return;
    }
    try {
        util_run_loop();
    } catch (const GlxException& e) {
        dbg_print("kavaleer: exception escaped the event loop: %s\n", e.message().c_str());
        FatalError(APP_FATAL_EXCEPTION);
    } catch (const std::exception& e) {
        dbg_print("kavaleer: exception escaped the event loop: %s\n", e.what());
        FatalError(APP_FATAL_EXCEPTION);
    }
}

void app_Shutdown(AppOptions* opts) {
    app_FreeOptions(opts);
    dbg_close();
    www_shutdown();
    exit_run(0);
}

int app_main(int argc, char** argv) {
    AppOptions opts;
    app_Start(argc, argv, &opts);
    app_RunLoop();
    app_Shutdown(&opts);
    return 0;
}
