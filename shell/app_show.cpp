// app_show.cpp - the slide show's glue: registers what the show asks of the
// shell, binds the show's commands (RUN_SLIDESHOW, the set-up and effects
// commands, the viewer's file commands), shows presentations in the viewer
// and hands the document layer's non-presentation links to the show.
//
// In its own library (kv_shell_show) because it builds on the slide show;
// the shell's weak stand-ins (app_init_pending.cpp) answer for it in
// programs without the show.
#include "shell/app_show.h"

#include <string>

#include "core/loop.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "editor/ve_records.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "shell/app_banner.h"
#include "shell/app_busy.h"
#include "shell/app_close.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_doclink.h"
#include "shell/app_filedlg.h"
#include "shell/app_init.h"
#include "shell/app_msg.h"
#include "shell/app_options.h"
#include "shell/app_main.h"
#include "shell/app_plugin.h"
#include "shell/app_pref.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_viewbars.h"
#include "shell/app_windows.h"
#include "show/prn_print.h"
#include "show/show_state.h"

namespace {
GlxChar* string_of(const char* tag) { return app_String(tag); }

void notice(const char* tag, const GlxChar* arg) { app_ShellNotice(tag, arg, 1); }

int ask(const char* tag, const GlxChar* arg) {
    return arg ? msg_AskPostWait(app_ShellNoticeObject(), tag, arg) : msg_AskWait(app_ShellNoticeObject(), tag);
}

int open_document(const GlxChar* url) { return ft_OpenDocument(url, 1, 1); }

void close_presentation(Presentation* p) {
    if (p && pres_IsOpen(p)) app_ClosePresentation(p);
}

int config_value(const char* name, char* buf, int size) { return app_ConfigValue(name, buf, size_t(size)); }

// The link under the pointer in the viewer's panel: 1 only when what the
// panel shows changed (the show then sets the pointer's shape).
int link_status(Presentation* p, const LinkRecord* link) {
    if (!p) return 0;
    return app_ViewerLinkStatus(p, link);
}

int mail_to(Presentation* p, const GlxChar* address) { return show_MailTo(p, address); }

void show_editor(Presentation* p, Scene* scene) { app_ShowPresentation(p, scene, 0); }

// The viewer's Print button: the Print dialog for the presentation shown.
void print(Presentation* p) {
    if (!p) return;
    pres_SetCurrent(p);
    prn_DialogCommand("VIEWER_FIL_PRNT");
}

void open_dialog() { app_OpenDialogIntoViewer(); }

void transfer_begin(Presentation* p) { app_TransferBegin(p); }

int browser_url(const GlxChar* url) {
    char* u = url ? glx_StringTryToNative(url) : nullptr;
    int r = u ? plg_GetUrl(u) : -1;
    glx_MemFree(u);
    return r;
}
void browser_delete() { plg_RequestDelete(); }
void plugin_detached(int detached) {
    if (detached) plg_SetDetached();
    else plg_ClearDetached();
}
void transfer_end(Presentation* p) { app_TransferEnd(p); }

// ---- commands ----------------------------------------------------------------------------
Presentation* window_presentation(CommandContext* c) {
    Presentation* p = c && c->window ? app_WindowPresentation(c->window) : nullptr;
    return p ? p : pres_Current();
}

void cmd_RunSlideshow(CommandContext* c) {
    Presentation* p = window_presentation(c);
    if (!p) return;
    Scene* at = show_StartScene(p) > 0 ? pres_SceneByNumber(p, show_StartScene(p)) : nullptr;
    show_Raise(p, at ? at : pres_FirstScene(p));
}
void cmd_Setup(CommandContext*) { show_OpenSetup(pres_Current()); }
void cmd_Effects(CommandContext*) { show_OpenEffects(pres_Current()); }
void cmd_SetupItem(CommandContext* c) { show_SetupCommand(glx_TagName(c->command)); }
void cmd_EffectsItem(CommandContext* c) { show_EffectsCommand(glx_TagName(c->command)); }
void cmd_Viewer(CommandContext* c) { show_PanelCommand(show_State(), glx_TagName(c->command)); }

// The control panel became the shown presentation's: its status line's
// field follows what is typed as a link in the viewer.
void viewer_windows(Presentation* p, GlxDialog* panel, GlxDialog*) {
    if (p && panel) app_InputAreaArm(p, panel);
}
}  // namespace

GlxChar* app_ShowLinkDescription(const LinkRecord* link) {
    if (!link) return nullptr;
    switch (link->kind) {
    case LINK_TARGET:
    case LINK_OLD_TARGET:
        return glx_StringTryDup(link->description && link->description[0] ? link->description : link->url);
    case LINK_LAUNCH:
    case LINK_OLD_LAUNCH:
        return glx_StringTryDup(link->program);
    default: break;
    }
    static const char* const kTags[] = {nullptr, "HB_NEXT_SLIDE", "HB_PREV_SLIDE", "HB_FIRST_SLIDE", "HB_LAST_SLIDE",
                                        nullptr, "HB_CLOSE",      "HB_GOTO",       "HB_RETURN",      nullptr,
                                        nullptr, nullptr,         "HB_RUN",        "HB_STOP"};
    if (link->kind > 0 && link->kind < int(sizeof kTags / sizeof kTags[0]) && kTags[link->kind]) {
        GlxChar* t = app_String(kTags[link->kind]);
        if (t && t[0]) return t;
        glx_StringFree(t);
        return glx_StringTryFromNative(kTags[link->kind]);
    }
    return nullptr;
}

void app_ShowInit() {
    static const ShowAppHooks hooks = {
        .viewer_status_text = app_ViewerStatusText,
        .viewer_status_progress = app_ViewerStatusProgress,
        .viewer_status_revert = app_ViewerStatusRevert,
        .status_text = app_StatusText,
        .status_progress = app_StatusProgress,
        .status_revert = app_StatusRevert,
        .flush = util_flush_events,
        .string = string_of,
        .notice = notice,
        .ask = ask,
        .open_document = open_document,
        .close_presentation = close_presentation,
        .after_close = app_AfterWindowClosed,
        .save_ask = app_CloseAsk,
        .save = app_SavePresentation,
        .link_status = link_status,
        .show_editor = show_editor,
        .open_dialog = open_dialog,
        .print = print,
        .transfer_begin = transfer_begin,
        .transfer_end = transfer_end,
        .stop_requested = app_StopRequestedFor,
        .busy_begin = app_BusyBegin,
        .busy_end = app_BusyEnd,
        .busy_depth = app_BusyDepth,
        .config_value = config_value,
        .view_only = app_IsViewOnly,
        .document_dir = pref_DocumentDir,
        .viewer_windows = viewer_windows,
        .window_title = app_WindowTitle,
        .quit_confirm = app_QuitConfirm,
        .browser_url = browser_url,
        .browser_delete = browser_delete,
        .plugin_mode = plg_IsPluginMode,
        .plugin_invalidate = plg_Invalidate,
        .plugin_detached = plugin_detached,
        .plugin_link_cursor = plg_LinkCursor,
    };
    show_SetAppHooks(&hooks);
    ft_SetShownSceneHook(show_CurrentSlide);
    // Typed names expand the show's exported variables (KV_HOME_DIR, ...).
    ft_SetVariableSource(show_EnvValue);
    // A "mailto:" address typed into the status line takes the mail road.
    // What is typed into the viewer's field is followed in the viewer.
    static const StatusLinkHooks status_hooks = {
        .resting_text = nullptr, .resolve = nullptr, .mail_to = mail_to, .follow_in_viewer = show_FollowLink,
        .forget = nullptr};
    app_StatusSetLinkHooks(&status_hooks);
    // The shell's services are registered before its start-up steps: the
    // command table is made here first (its own step then finds it made).
    command_table_register();
    cmd_SetHandler("RUN_SLIDESHOW", cmd_RunSlideshow);
    cmd_SetHandler("C_MB_FIL_SSHO_SETUP", cmd_Setup);
    cmd_SetHandler("VIEWER_FIL_PREF", cmd_Setup);
    cmd_SetHandler("C_MB_PRE_EFFECTS", cmd_Effects);
    cmd_SetHandler("SS_EFFECT", cmd_Effects);
    for (const char* t : {"SS_SHOW_FROM", "SS_CONTROL", "SS_CYCLES", "SS_HIDE_CONTROL", "SS_FULL_SCREEN"})
        cmd_SetHandler(t, cmd_SetupItem);
    cmd_SetHandler("TRY_EFFECT", cmd_EffectsItem);
    for (const char* t : {"EFF_DRAW_EFFECT", "EFF_ERASE_EFFECT"}) cmd_SetHandler(t, app_EffectSelectorCommand);
    for (const char* t : {"VIEWER_FIL_PRNT", "VIEWER_FIL_OPEN", "VIEWER_FIL_CLOSE", "VIEWER_FIL_BACK",
                          "VIEWER_FIL_SAVE", "VIEWER_FIL_EDIT", "VIEWER_GOTO", "VIEWER_PV_FIRST", "VIEWER_PV_PREV",
                          "VIEWER_NX_NEXT", "VIEWER_NX_LAST"})
        cmd_SetHandler(t, cmd_Viewer);
}

int app_ShowKeepsOpen(Presentation* pres) { return pres && show_IsShowActive(pres) ? 1 : 0; }

int app_ShowViewer(Presentation* pres, Scene* scene) {
    // In plug-in mode the viewer is the browser's window: without one yet
    // the presentation waits for it (never an editor window).
    if (plg_IsPluginMode()) {
        plg_ShowStart(pres, scene);
        return 1;
    }
    // The start banner goes once the viewer shows (view-only mode shows
    // the first presentation there, not in a window of its own).
    app_BannerClose();
    return show_Start(pres, scene) == 0 ? 1 : 0;
}

int app_ShowFollowUrl(const GlxChar* url, int mode) { return show_FetchUrl(url, mode); }

GlxDialog* app_ViewerPanelOf(Presentation* pres) { return show_ViewerPanel(pres); }
