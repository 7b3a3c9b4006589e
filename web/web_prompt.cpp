// web_prompt.cpp - the prompts over the kit's notices and the dialogs of
// "htprompt.vr".
#include "web/web_prompt.h"

#include "core/loop.h"
#include "kit/glx_window_owner.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_string.h"
#include "kit/glx_tag.h"
#include "kit/glx_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Process-wide by nature: the program's hooks, the silent flag, the three
// prompt objects (made once, kept for the process) and the open prompt.
static WebAppHooks g_hooks = {};
static bool g_silent = false;
static bool g_answer = false;
static bool g_open = false;
static GlxNotice* g_notice = nullptr;
static GlxConfirm* g_prompt_dialog = nullptr;   // HT_PROMPT_CONFIRM
static GlxConfirm* g_input_dialog = nullptr;    // HT_INPUT_CONFIRM
static GlxDialog* g_open_dialog = nullptr;

void web_prompt_set_app_hooks(const WebAppHooks* hooks) { g_hooks = hooks ? *hooks : WebAppHooks{}; }
const WebAppHooks* web_prompt_app_hooks() { return &g_hooks; }

void HTAlertSetSilent(int flag) { g_silent = flag != 0; }
int HTAlertIsSilent() { return g_silent ? 1 : 0; }

GlxNotice* web_prompt_open_notice() { return g_open && !g_open_dialog ? g_notice : nullptr; }
GlxDialog* web_prompt_open_dialog() { return g_open ? g_open_dialog : nullptr; }
int web_prompt_is_open() { return g_open ? 1 : 0; }

// ---- the modal wait --------------------------------------------------------------------
static void finish(bool answer) {
    g_answer = answer;
    glx_EventLoopStop();
}

// Keys on the open dialog (its text field hands them to the input filters
// first): Escape cancels it, Return presses OK.
static int key_filter(const GlxInputEvent* e, void*) {
    if (!g_open_dialog || e->type != GLX_INPUT_KEY_DOWN || e->window != &g_open_dialog->window) return 0;
    if (e->key == GLX_KEY_ESCAPE) {
        glx_DialogClose(g_open_dialog);
        finish(false);
        return 1;
    }
    if ((e->key == GLX_KEY_RETURN || e->key == GLX_KEY_KP_ENTER) && !(e->modifiers & ~GLX_MOD_SHIFT)) {
        glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(g_open_dialog), GLX_CONFIRM_OK);
        return 1;
    }
    return 0;
}

// A question waits for its answer: it takes the input of the program's
// other windows, a modal dialog's among them (a question asked while the
// open dialog is up must not sit behind it, out of the user's reach).
static void make_modal(GlxWindow* w) {
    glx_WindowSetFlags(w, glx_WindowGetFlags(w) | GLX_WINDOW_MODAL);
}

static void modal_wait() {
    bool active = g_hooks.transfer_active && g_hooks.transfer_active();
    if (active && g_hooks.transfer_end) g_hooks.transfer_end();
    glx_EventPushInputFilter(key_filter, nullptr);
    util_run_loop();
    glx_EventPopInputFilter();
    if (active) {
        if (g_hooks.transfer_begin) g_hooks.transfer_begin();
        util_flush_events();
    }
}

// ---- notices ------------------------------------------------------------------------------
static int notice_ok(GlxNotice*, GlxInputEvent*) {
    finish(true);
    return 1;
}
static int notice_cancel(GlxNotice*, GlxInputEvent*) {
    finish(false);
    return 1;
}

static bool notice(const char* message, bool ask) {
    if (!g_notice) g_notice = glx_NoticeCreate();
    GlxChar* text = glx_StringFromNative(message ? message : "");
    glx_NoticeSetText(g_notice, text);
    glx_StringFree(text);
    // OK (and Cancel): the notice's answering form with relabelled buttons.
    glx_NoticeSetAnswering(g_notice, ask, false);
    if (ask) glx_NoticeSetLabels(g_notice, u"OK", u"Cancel");
    glx_NoticeSetHooks(g_notice, notice_ok, notice_ok, notice_cancel, notice_cancel);
    glx_NoticeSetCloseHook(g_notice, notice_cancel);
    g_open = true;
    g_open_dialog = nullptr;
    make_modal(&g_notice->dialog.window);
    glx_WindowFollowTopmost(&g_notice->dialog.window);
    glx_NoticeOpen(g_notice);
    // Above the windows that stay on top while they are shown (the
    // attributes notebook, whose Link page asks these questions).
    glx_WindowOpenAboveTopmost(&g_notice->dialog.window);
    modal_wait();
    g_open = false;
    return g_answer;
}

void web_prompt_alert(const char* message) {
    if (g_silent || g_open) return;
    notice(message, false);
}

int web_prompt_confirm(const char* question) {
    if (g_open) return 0;
    return notice(question, true) ? 1 : 0;
}

void web_prompt_progress(const char* message) {
    if (!g_hooks.status_text) return;
    std::string text = std::string(message ? message : "") + "...";
    if (g_hooks.status_progress) g_hooks.status_progress(0);
    g_hooks.status_text(text.c_str());
    if (g_hooks.status_clear) g_hooks.status_clear();
}

// ---- dialogs ------------------------------------------------------------------------------
static int dialog_ok(GlxDialog*, GlxDialogItem*, void*) {
    finish(true);
    return 1;   // the kit closes the dialog
}
static int dialog_cancel(GlxDialog*, GlxDialogItem*, void*) {
    finish(false);
    return 1;
}
static int dialog_close_box(GlxWindow*, void*) {
    finish(false);
    return 1;
}

static GlxConfirm* load_dialog(const char* tag, const char* title) {
    GlxResId root = glx_ResOpenFile("htprompt.vr");
    if (!root) {
        std::fprintf(stderr, "Missing resource file: %s\n", "htprompt.vr");
        return nullptr;
    }
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
    glx_ResCloseFile(root);
    if (!o || !glx_ObjectIsA(o, glx_ConfirmClass)) {
        if (o) glx_ObjectDestroy(o);
        return nullptr;
    }
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(o);
    GlxChar* t = glx_StringFromNative(title);
    glx_WindowSetTitle(&c->dialog.window, t);
    glx_StringFree(t);
    glx_ConfirmSetApply(c, dialog_ok);
    glx_ConfirmSetCancel(c, dialog_cancel);
    glx_WindowSetCloseHook(&c->dialog.window, dialog_close_box, nullptr);
    return c;
}

static char* ask(bool input, const char* message, const char* deflt, bool secret) {
    if (g_open) return nullptr;
    GlxConfirm*& slot = input ? g_input_dialog : g_prompt_dialog;
    if (!slot) slot = load_dialog(input ? "HT_INPUT_CONFIRM" : "HT_PROMPT_CONFIRM", input ? "Input" : "Prompt");
    if (!slot) return nullptr;
    GlxDialog* d = &slot->dialog;
    GlxDialogItem* msg = glx_DialogFindItemNamed(d, input ? "HT_INPUT_MSG" : "HT_PROMPT_MSG");
    GlxDialogItem* text = glx_DialogFindItemNamed(d, input ? "HT_INPUT_TEXT" : "HT_PROMPT_TEXT");
    if (!text) return nullptr;
    if (msg) {
        glx_LabelSetWrapping(msg);
        glx_ItemSetTitleNative(msg, message ? message : "");
    }
    glx_TextItemSetTextNative(text, deflt ? deflt : "");
    glx_TextItemSetSecret(text, secret ? 1 : 0);
    glx_TextItemSetKeysToFilters(text, 1);
    g_open = true;
    g_open_dialog = d;
    // Centred on the screen like the notices (the kit keeps it inside the
    // work area).
    if (!d->window.is_open) glx_WindowCenter(&d->window);
    make_modal(&d->window);
    glx_WindowOpenAboveTopmost(&d->window);
    glx_ItemSetFocus(text);
    modal_wait();
    g_open = false;
    g_open_dialog = nullptr;
    if (d->window.is_open) glx_DialogClose(d);
    char* result = nullptr;
    if (g_answer) {
        GlxChar* typed = glx_TextItemGetText(text);
        std::string native = glx_StringToStd(typed);
        glx_StringFree(typed);
        result = strdup(native.c_str());
    }
    // Nothing typed into a password field stays in the dialog.
    glx_TextItemSetTextNative(text, "");
    glx_TextItemSetSecret(text, 0);
    return result;
}

char* web_prompt_text(const char* message, const char* deflt) { return ask(false, message, deflt, false); }

char* web_prompt_password(const char* message) {
    return ask(false, message ? message : "Password: ", nullptr, true);
}

// Both questions show the message (the server that asks, its realm)
// above "Username: " and "Password: ": after a redirection to another
// server the user sees where the password would go.
void web_prompt_user_password(const char* message, char** username, char** password) {
    if (message) std::fprintf(stderr, "WWW: %s\n", message);
    std::string lead = message && *message ? std::string(message) + "\n\n" : std::string();
    char* user = web_prompt_text((lead + "Username: ").c_str(), username ? *username : nullptr);
    char* pass = user ? web_prompt_password((lead + "Password: ").c_str()) : nullptr;
    if (username) std::free(*username);
    if (password) std::free(*password);
    if (user && pass) {
        if (username) *username = user;
        else std::free(user);
        if (password) *password = pass;
        else std::free(pass);
        return;
    }
    std::free(user);
    std::free(pass);
    if (username) *username = nullptr;
    if (password) *password = nullptr;
}

char* web_prompt_input(const char* message) { return ask(true, message, nullptr, false); }
