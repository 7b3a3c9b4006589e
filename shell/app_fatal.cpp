// app_fatal.cpp - FatalError and the fatal signals that lead to it.  A
// signal another process sent reaches FatalError from the event loop; a
// fault of the program's own (a bad address, an abort) reaches it from the
// kit's signal handler, on the handler's own stack, while the loop runs:
// the program may be damaged, but while it can still draw the question is
// asked and the presentations can be saved (a fault inside the question
// enters FatalError again, which counts it).
//
// FatalError counts its calls (a fault inside its own dialogs enters it
// again; past APP_FATAL_MAX_CALLS it gives up at once), builds one message,
// sets the fatal-error flag and then either asks EXIT1002 (some
// presentation is modified: save them through save-as, or drop their
// autosave files) or shows FATAL1000, and ends through the shut-down list
// with status -1.
//
// A request to end (SIGTERM, SIGHUP at logout or when the terminal closes,
// SIGINT) is no fault: from the event loop every modified presentation is
// written to its autosave file, without a message (nobody may be there to
// answer), and the process ends through the shut-down list (the speller
// writes the user's words, work files go) with status 128 + the signal.
#include "shell/app_fatal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/dbg.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_open.h"
#include "document/ft_save.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_signal.h"
#include "shell/app_close.h"
#include "shell/app_init.h"
#include "shell/app_msg.h"
#include "shell/app_shell.h"
#include "shell/app_status.h"
#include "web/ht_dircache.h"
#include "web/ht_fwriter.h"

static int s_calls = 0;
static int s_flag = 0;

static int fatal_ask(const char* tag, const GlxChar* before) {
    return msg_AskPreWait(app_QuitNotice(), tag, before, 0, nullptr, nullptr);
}

static void fatal_notice(const char* tag, const GlxChar* before) {
    msg_NoticePreWait(app_QuitNotice(), tag, before);
}

static const FatalHooks s_default_hooks = {
    .restore_input_filter = app_InputFilterRestore,
    .drop_failed_save = app_DropFailedSave,
    .any_modified = app_AnyPresentationModified,
    .ask_wait = fatal_ask,
    .notice_wait = fatal_notice,
    .close_all_ask = app_CloseAllAsk,
    .remove_autosaves = app_RemoveAllAutosaves,
    .quit_steps = app_QuitSteps,
    .end = app_ExitRun,
    .console = app_ConsoleOutput,
};
static const FatalHooks* s_hooks = &s_default_hooks;

const FatalHooks* app_DefaultFatalHooks() { return &s_default_hooks; }

const FatalHooks* app_SetFatalHooks(const FatalHooks* hooks) {
    const FatalHooks* old = s_hooks;
    s_hooks = hooks ? hooks : &s_default_hooks;
    return old;
}

int app_FatalFlag() { return s_flag; }
int app_FatalCallCount() { return s_calls; }

const char* app_FatalText(int code) {
    switch (code) {
    case APP_FATAL_BUS:
    case APP_FATAL_SEGV: return "Memory corruption";
    case APP_FATAL_ABORT: return "Software abort";
    case APP_FATAL_EXCEPTION: return "Exception error";
    default: return "Non-recoverable error";
    }
}

GlxChar* app_FatalMessage(int code) {
    std::string m = "Internal error: " + std::to_string(code) + " (" + app_FatalText(code) +
                    "). \n\nPlease contact support@kavalerion.example.\n\n"
                    "If promted, use different names when saving files.\n\n";
    return glx_StringFromNative(m.c_str());
}

void FatalError(int code) {
    const FatalHooks* h = s_hooks;
    if (++s_calls > APP_FATAL_MAX_CALLS) {
        h->console("FatalError: hopeless recursion in hanlder!\n");
        h->end(-1);
        return;
    }
    h->restore_input_filter();
    h->drop_failed_save();
    GlxChar* message = app_FatalMessage(code);
    int modified = h->any_modified();
    s_flag = 1;
    if (modified) {
        int answer = h->ask_wait("EXIT1002", message);
        if (answer == 1) h->close_all_ask();
        else if (answer == 2) h->remove_autosaves();
    } else {
        h->notice_wait("FATAL1000", message);
        h->quit_steps();
    }
    glx_StringFree(message);
    h->end(-1);
}

int app_FatalCodeOfSignal(int sig) {
    switch (sig) {
    case SIGBUS: return APP_FATAL_BUS;
    case SIGSEGV: return APP_FATAL_SEGV;
    case SIGABRT: return APP_FATAL_ABORT;
    default: return 0;
    }
}

int app_IsEndRequest(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT; }

static void say(const std::string& text) {
    ssize_t n = write(2, text.data(), text.size());
    (void)n;
}

// While the program ends on a request, a message of the document layer
// goes to the standard error and is answered "no".  A request that comes
// while a save is under way (the save takes events to see Stop) writes the
// autosave files from inside it: the interrupted save never returns, its
// temporary file is left for the next save in that folder to remove, and
// the document keeps its previous contents.
static int quiet_notice(const char* tag, const GlxChar* text, int) {
    std::string line = std::string("kavaleer: ") + (tag ? tag : "");
    if (text) line += " " + glx_StringToStd(text);
    say(line + "\n");
    return 2;
}

int app_AutosaveModified() {
    int failed = 0;
    static PresShellHooks quiet;
    const PresShellHooks* old = pres_ShellHooks();
    quiet = *old;
    quiet.notice = quiet_notice;
    // No events are taken while the files are written (asking whether Stop
    // was pressed would run them): the program is ending.
    quiet.stop_pressed = [] { return 0; };
    pres_SetShellHooks(&quiet);
    if (Ll2List* open = pres_OpenList())
        for (Ll2Node* n = open->head; n; n = n->next) {
            auto* p = static_cast<Presentation*>(n->data);
            if (!p || !p->modified) continue;
            // Written again even when the periodic autosave is up to date:
            // the file then surely holds what the user sees.
            p->changed = 1;
            if (!ft_Autosave(p) || p->changed) {
                failed++;
                say("kavaleer: could not write the autosave file of " +
                    (p->path ? glx_StringToStd(p->path) : std::string("a presentation")) + "\n");
            }
        }
    pres_SetShellHooks(old);
    return failed ? -failed : 0;
}

void app_EndOnRequest(int sig) {
    app_AutosaveModified();
    // A transfer may be under way (this runs from its look at events): its
    // partial file goes, and so do the web layer's cached copies and the
    // temporary copy of the last remote document; a file handed to another
    // program that still runs is left to it.
    www_remove_partial_files();
    www_cache_clear_all();
    www_forget_temp_file();
    ft_DeleteTemporaryCopy();
    // The end a quit has, without its questions: the shut-down list closes
    // what keeps files open or half written (the speller's user dictionary
    // and its work file among them).
    dbg_close();
    www_shutdown();
    exit_run(128 + sig);
    std::fflush(nullptr);
    _exit(128 + sig);
}

// The program's handler of fatal signals.  From the event loop: a signal
// another process sent (the program is intact, so the user is told and may
// save), or a request to end (what would be lost is saved, and the program
// ends).  From the kit's signal handler: a fault of the program's own,
// which ends in FatalError too, with its question while it can be drawn.
static void on_signal(int sig) {
    if (app_IsEndRequest(sig)) app_EndOnRequest(sig);
    else FatalError(app_FatalCodeOfSignal(sig));
}

int install_signal_handlers() {
    if (std::getenv("ZEB_NO_HANDLERS")) return 0;
    // The texts live as long as the process: the signal handler writes them.
    static std::string texts[3];
    const int sigs[3] = {SIGBUS, SIGSEGV, SIGABRT};
    glx_SignalSetHandler(on_signal);
    for (int i = 0; i < 3; i++) {
        GlxChar* m = app_FatalMessage(app_FatalCodeOfSignal(sigs[i]));
        texts[i] = glx_StringToStd(m) ;
        glx_StringFree(m);
        texts[i] += "\n";
        glx_SignalWatch(sigs[i], texts[i].c_str(), 255);
    }
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) glx_SignalWatchRequest(sig, 128 + sig);
    return 1;
}
