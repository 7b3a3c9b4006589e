// app_close.cpp - the file commands and the rules by which presentations
// close and the program ends.
//
// A modified presentation asks before it closes; cancel stops the whole
// walk.  While the fatal-error flag is set, every save is a save-as and the
// quit question is not asked.
#include "shell/app_close.h"

#include "core/ll2.h"
#include "document/ft_save.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_busy.h"
#include "shell/app_cmd.h"
#include "shell/app_doclink.h"
#include "shell/app_fatal.h"
#include "shell/app_main.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_shell.h"
#include "shell/app_status.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "shell/app_windows.h"
#include "web/www_fetch.h"

static int s_quit = 0;
static int s_revert = 0;

int app_QuitFlag() { return s_quit; }
int app_RevertFlag() { return s_revert; }

int app_AnyPresentationExists() { return pres_Current() != nullptr; }

int app_AnyPresentationModified() {
    Ll2List* open = pres_OpenList();
    if (!open) return 0;
    for (Ll2Node* n = open->head; n; n = n->next)
        if (static_cast<Presentation*>(n->data)->modified) return 1;
    return 0;
}

void app_DropFailedSave() { ft_SaveBadSceneAsk(); }

int app_SavePresentation(Presentation* pres) {
    if (!pres) {
        msg_Notice(app_ShellNoticeObject(), "FS1003");
        return 0;
    }
    int exists = app_FatalFlag() || app_IsUntitled(pres) ? 0 : app_DocFileExists(pres);
    if (exists < 0) {                            // nothing saved: the close stops
        app_ShellNotice("MEM1000", nullptr, 0);
        return 0;
    }
    if (exists) return app_DocSave(pres);
    pres_SetCurrent(pres);
    return app_DocSaveAs(pres, 0);
}

// The name a save question ends with: the presentation's file name and
// the question mark ("Save the changes to talk.zeb?").
static GlxChar* asked_name(Presentation* pres) {
    GlxChar* name = app_PresentationFileName(pres);
    GlxChar* asked = glx_StringConcat(name ? name : u"", u"?");
    glx_StringFree(name);
    return asked;
}

int app_CloseAsk(Presentation* pres) {
    if (!pres || pres->modified != 1) return 1;
    GlxChar* name = asked_name(pres);
    int answer = msg_AskPostWait(app_QuitNotice(), "CLOSE1002", name, 1);
    glx_StringFree(name);
    if (answer == 1) return app_SavePresentation(pres);
    return answer == 2 ? 1 : 0;
}

void app_CloseAndSelectNext(Presentation* pres) {
    app_DestroyPresentation(pres);
    Ll2List* open = pres_OpenList();
    pres_SetCurrent(open && open->head ? static_cast<Presentation*>(open->head->data) : nullptr);
}

int app_ClosePresentation(Presentation* pres) {
    int ok = app_CloseAsk(pres);
    if (ok) app_CloseAndSelectNext(pres);
    return ok;
}

int app_CloseAllAsk() {
    Ll2List* open = pres_OpenList();
    if (!open) return 1;
    Ll2Node* n = open->head;
    while (n) {
        Ll2Node* next = n->next;       // taken before the current one closes
        Presentation* p = static_cast<Presentation*>(n->data);
        if (p->modified) {
            GlxChar* name = asked_name(p);
            int answer = msg_AskPostWait(app_QuitNotice(), "EXIT1000", name, 1);
            glx_StringFree(name);
            if (answer == 1) {
                if (!app_SavePresentation(p)) return 0;
                app_CloseAndSelectNext(p);
            } else if (answer == 2) {
                app_CloseAndSelectNext(p);
            } else {
                return 0;
            }
        } else {
            app_CloseAndSelectNext(p);
        }
        n = next;
    }
    return 1;
}

void app_RemoveAllAutosaves() {
    Ll2List* open = pres_OpenList();
    if (!open) return;
    for (Ll2Node* n = open->head; n; n = n->next) app_DocRemoveAutosave(static_cast<Presentation*>(n->data));
}

void app_QuitSteps() {
    Ll2List* open = pres_OpenList();
    while (open && open->head) app_DestroyPresentation(static_cast<Presentation*>(open->head->data));
    pres_SetCurrent(nullptr);
    // A changed tool strip is kept in the user's own file.
    if (app_ToolrailModified()) app_ToolrailSave(nullptr);
    // The program ends: a transfer under way (a start-up document's, or
    // one waiting on the question this quit answered) stops and deletes
    // its partial copy.
    app_StopAll();
    glx_EventLoopStop();
    s_quit = 1;
}

void app_QuitConfirm() {
    if (app_FatalFlag()) {
        app_QuitSteps();
        return;
    }
    const GlxChar* yes = app_StringRef("EXIT_YES_LABEL");
    const GlxChar* no = app_StringRef("EXIT_NO_LABEL");
    if (msg_AskWait(app_QuitNotice(), "EXIT1001", 0, yes, no) == 1) app_QuitSteps();
}

void app_AfterWindowClosed() {
    Ll2List* open = pres_OpenList();
    if (open && open->count > 0) return;
    if (plg_IsPluginMode()) return;
    if (GlxWindow* frame = app_MdiFrame()) {
        if (glx_WindowIsOpen(frame)) return;
        app_QuitSteps();
        return;
    }
    if (app_IsViewOnly()) app_QuitSteps();
    else app_QuitConfirm();
    if (!s_quit) {
        Presentation* p = new_document_window();
        if (p) app_ShowPresentation(p, pres_CurrentScene(p), app_IsViewOnly());
    }
}

// A document window's close box pressed while File > Open downloads (the
// transfer's loop runs, no message waits): the transfer ends as with its
// Stop button, and the window closes once the open road has returned.
// The window is kept as its presentation and view, which may go meanwhile.
static GlxTimer* s_close_timer = nullptr;
static Presentation* s_close_pres = nullptr;
static int s_close_kind = 0;

static void close_when_outermost(GlxTimer*, void*);

static void close_arm() {
    glx_TimerInit(s_close_timer, 0, 100L * 1000 * 1000, false, close_when_outermost, nullptr);
    glx_TimerStart(s_close_timer);
}

static void close_when_outermost(GlxTimer*, void*) {
    if (glx_EventLoopDepth() > 1) {
        close_arm();
        return;
    }
    Presentation* pres = s_close_pres;
    s_close_pres = nullptr;
    if (!pres || !pres_IsOpen(pres) || app_Quitting()) return;
    DocWindow* w = app_ViewWindow(pres, s_close_kind);
    if (w && app_CloseWindow(app_DocDialog(w))) app_AfterWindowClosed();
}

int app_WindowCloseHook(GlxWindow* window, void*) {
    GlxDialog* dialog = reinterpret_cast<GlxDialog*>(window);
    if (glx_EventLoopDepth() > 1 && www_fetch_running() && !msg_OpenNotice()) {
        Presentation* pres = app_WindowPresentation(dialog);
        if (!pres) return 0;
        app_StopPress();
        s_close_pres = pres;
        s_close_kind = app_ViewKindOf(pres, dialog);
        if (!s_close_timer) s_close_timer = glx_TimerCreate();
        if (!glx_TimerIsRunning(s_close_timer)) close_arm();
        return 0;
    }
    if (!app_CloseWindow(dialog)) return 0;
    app_AfterWindowClosed();
    return 1;
}

void app_AutosaveRearm(int period) {
    GlxTimer* t = app_AutosaveTimer();
    if (!t) return;
    glx_TimerStop(t);
    glx_TimerInit(t, period > 0 ? period : 300, 0, false, app_AutosaveTick, nullptr);
    if (pref_Autosave()) glx_TimerStart(t);
}

// ---- command handlers -------------------------------------------------------------------

static Presentation* command_presentation(CommandContext* c) {
    Presentation* p = c->window ? app_WindowPresentation(c->window) : nullptr;
    return p ? p : pres_Current();
}

void app_CmdNew(CommandContext*) {
    Presentation* p = new_document_window();
    if (p) app_ShowPresentation(p, pres_CurrentScene(p), 0);
}

void app_CmdSave(CommandContext* c) { app_SavePresentation(command_presentation(c)); }

void app_CmdSaveAs(CommandContext* c) {
    Presentation* p = command_presentation(c);
    if (p && (pres_SceneCount(p) > 0 || p->modified)) app_DocSaveAs(p, 0);
    else msg_Notice(app_ShellNoticeObject(), "FS1003");
}

static int revert_yes(GlxNotice*, GlxInputEvent*) {
    Presentation* p = pres_Current();
    if (!p) return 1;
    if (app_IsUntitled(p)) {
        GlxChar* name = app_PresentationFileName(p);
        msg_NoticePreWait(app_ShellNoticeObject(), "AF1003", name);
        glx_StringFree(name);
        return 1;
    }
    s_revert = 1;
    app_BusyBegin();
    if (app_DocRevert(p) && pres_Current() != p) app_DestroyPresentation(p);
    app_BusyEnd();
    s_revert = 0;
    return 1;
}

void app_CmdRevert(CommandContext* c) {
    Presentation* p = command_presentation(c);
    if (!p) return;
    pres_SetCurrent(p);
    GlxChar* name = app_PresentationFileName(p);
    const GlxChar* mark = app_StringRef("REVERT_QUESTION_END");
    GlxChar* asked = glx_StringConcat(name ? name : u"", mark ? mark : u"?");
    msg_AskPost(app_QuitNotice(), "AF1002", asked, revert_yes);
    glx_StringFree(asked);
    glx_StringFree(name);
}

void app_CmdClose(CommandContext* c) {
    if (c->window && app_CloseWindow(c->window)) app_AfterWindowClosed();
}

// An Exit asked for while a message or a modal dialog waits in a nested
// loop (a shortcut still reaches the menus then) is kept until that
// window has been answered: closing the presentations under it would leave
// the waiting code with destroyed objects and the stop request would end
// the nested loop instead of the program.
static GlxTimer* s_exit_timer = nullptr;

static void exit_when_outermost(GlxTimer*, void*);

static void exit_arm() {
    glx_TimerInit(s_exit_timer, 0, 100L * 1000 * 1000, false, exit_when_outermost, nullptr);
    glx_TimerStart(s_exit_timer);
}

static void exit_when_outermost(GlxTimer*, void*) {
    if (glx_EventLoopDepth() > 1) {
        exit_arm();
        return;
    }
    app_CmdExit(nullptr);
}

int app_ExitPending() { return s_exit_timer && glx_TimerIsRunning(s_exit_timer) ? 1 : 0; }

void app_CmdExit(CommandContext*) {
    if (glx_EventLoopDepth() > 1) {
        // A transfer under way ends first (as with its Stop button): the
        // exit then comes as soon as the open road has returned.
        if (www_fetch_running()) app_StopPress();
        if (GlxNotice* n = msg_OpenNotice()) glx_WindowRaise(&n->dialog.window);
        if (!s_exit_timer) s_exit_timer = glx_TimerCreate();
        if (!glx_TimerIsRunning(s_exit_timer)) exit_arm();
        return;
    }
    if (!app_CloseAllAsk()) return;
    // Leaving by Exit keeps a changed tool strip as the quit steps do.
    if (app_ToolrailModified()) app_ToolrailSave(nullptr);
    // From here the program ends: a transfer under way (a start-up
    // document's, whose loop this is) stops and deletes its partial copy.
    app_StopAll();
    glx_EventLoopStop();
}

int app_ExitDuringDownload() {
    if (!www_fetch_running() || msg_OpenNotice()) return 0;
    app_CmdExit(nullptr);
    return 1;
}

void app_CmdSaveAsReset(CommandContext*) {
    if (app_FatalFlag()) app_QuitSteps();
    glx_EventLoopStop();
}
