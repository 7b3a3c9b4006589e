// app_print.cpp - printing and publishing joined to the shell.
#include "shell/app_print.h"

#include "chart/datasheet/ds_importdlg.h"
#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "shell/app_cmd.h"
#include "shell/app_config.h"
#include "shell/app_pref.h"
#include "shell/app_status.h"
#include "show/html_settings.h"
#include "show/prn_job.h"
#include "show/prn_pagesetup.h"
#include "show/prn_print.h"

namespace {

// The tag is offered to the print dialog first, then to page setup; a nonzero answer from either
// ends the search. Only a tag both decline reaches the HTML dialog, whose own answer is dropped.
void cmd_print(CommandContext* c) {
    const char* tag = glx_TagName(c->command);
    if (prn_DialogCommand(tag)) return;
    if (prn_PageSetupCommand(tag)) return;
    html_DialogCommand(tag);
}

void transfer(Presentation* p, int on) {
    if (on) app_TransferBegin(p);
    else app_TransferEnd(p);
}

const PrnStatusHooks kStatus = {
    .progress = app_StatusProgress,
    .transfer = transfer,
    .revert = app_StatusRevert,
};

// Turns the lookup's count into a status: 1 or more gives 0, while 0 and negative results both
// give -1.
int locale_setting(char* buf, size_t size) { return app_ConfigValue("KV_LOCALE", buf, size) > 0 ? 0 : -1; }

// A destroyed presentation takes its publishing settings with it.
EventHandler s_handlers[1] = {
    {.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY, .code = PRES_EVT_DESTROYING, .subject = nullptr,
     .context = nullptr},
};
// The null subject in the handler record leaves the event unfiltered, so the presentation
// concerned is taken from the event itself.
int on_destroying(EventRecord* e) {
    html_SettingsDrop(static_cast<Presentation*>(e->subject));
    prn_DialogsForget(static_cast<Presentation*>(e->subject));
    return 1;
}

void shut_down(void*) {
    prn_DialogsDestroy();
    prn_PageSetupDestroy();
    html_DialogsDestroy();
}

}  // namespace

void app_PrintInit() {
    static bool done = false;
    prn_SetDocumentDirHook(pref_DocumentDir);
    for (const char* tag : {"C_SC_PRINT", "C_MB_FIL_PRNT", "VIEWER_FIL_PRNT", "C_MB_FIL_EXPT_PS", "C_MB_FIL_PRST",
                            "C_MB_FIL_PGST", "C_MB_FIL_EXPT_HTML"})
        cmd_SetHandler(tag, cmd_print);
    // The document folder hook and the command handlers are set again on a repeated call;
    // everything below runs once, so the static handler array is registered a single time.
    if (done) return;
    done = true;
    // The table is passed by address, which stays valid because it has static storage.
    prn_SetStatusHooks(&kStatus);
    prn_SetUnitsSource(pref_Units);
    prn_SetUnitNameSource(pref_UnitName);
    html_SetLocaleSource(locale_setting);
    evt_register(s_handlers, 1, on_destroying);
    exit_register(shut_down, nullptr);
}
