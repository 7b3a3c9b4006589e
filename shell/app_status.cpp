// app_status.cpp - status texts and progress in every window of a
// presentation, the delayed revert of the status line, the Stop button
// and the shell's input filters.
#include "shell/app_status.h"

#include "core/evt.h"
#include "core/loop.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "shell/app_busy.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_filter.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"

static int s_stop = 0;
static int s_filter = 0;                    // 0 none, 1 flush, 2 transfer
static Presentation* s_revert_target = nullptr;

// ---- status texts -------------------------------------------------------------------

static GlxDialogItem* item(GlxDialog* w, const char* tag) { return w ? glx_DialogFindItemNamed(w, tag) : nullptr; }

template <class F>
static void each_window(Presentation* pres, F f) {
    if (!pres) return;
    for (ViewPair& v : pres->views)
        if (v.kind && v.window) f(app_DocDialog(v.window));
}

void app_WindowStatusText(Presentation* pres, GlxDialog* window, const GlxChar* text) {
    if (pres && s_revert_target == pres) s_revert_target = nullptr;
    const GlxChar* t = text ? text : u"";
    if (GlxDialogItem* a = item(window, "TEXT_STATUS_AREA")) glx_ItemSetTitle(a, t);
    if (GlxDialogItem* p = item(window, "TEXT_STATUS_P_AREA")) glx_ItemSetTitle(p, t);
}

void app_StatusText(Presentation* pres, const GlxChar* text) {
    if (pres && s_revert_target == pres) s_revert_target = nullptr;
    each_window(pres, [&](GlxDialog* w) { app_WindowStatusText(pres, w, text); });
}

int app_ProgressWidth(int percent, int area_width) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    return static_cast<int>(static_cast<double>(percent) / 100.0 * area_width);
}

void app_WindowStatusProgress(Presentation*, GlxDialog* window, int percent) {
    GlxDialogItem* bar = item(window, "TEXT_STATUS_P_AREA");
    GlxDialogItem* area = item(window, "TEXT_STATUS_AREA");
    if (!bar || !area) return;
    if (percent <= 0) {
        glx_ItemHide(bar);
        return;
    }
    GlxRect ar, br;
    glx_ItemGetRect(area, &ar);
    glx_ItemGetRect(bar, &br);
    int w = app_ProgressWidth(percent, ar.w);
    if (w < 1) w = 1;
    if (w != br.w) {
        br.w = static_cast<int16_t>(w);
        glx_ItemSetRect(bar, &br);
        glx_ItemSetTitle(bar, area->title ? area->title : u"");
    }
    if (!glx_ItemIsShown(bar)) glx_ItemShow(bar);
}

void app_StatusProgress(Presentation* pres, int percent) {
    each_window(pres, [&](GlxDialog* w) { app_WindowStatusProgress(pres, w, percent); });
}

static StatusLinkHooks s_link_hooks{};

void app_StatusLinkForget(GlxDialog* window) {
    if (s_link_hooks.forget && window) s_link_hooks.forget(window);
}

void app_StatusSetLinkHooks(const StatusLinkHooks* h) {
    if (!h) {
        s_link_hooks = StatusLinkHooks{};
        return;
    }
    if (h->resting_text) s_link_hooks.resting_text = h->resting_text;
    if (h->resolve) s_link_hooks.resolve = h->resolve;
    if (h->forget) s_link_hooks.forget = h->forget;
    if (h->mail_to) s_link_hooks.mail_to = h->mail_to;
    if (h->follow_in_viewer) s_link_hooks.follow_in_viewer = h->follow_in_viewer;
}

// The viewer's control panel of a presentation, or null.
static GlxDialog* control_panel(Presentation* pres) {
    if (!pres) return nullptr;
    for (ViewPair& v : pres->views)
        if (v.kind == VIEW_KIND_CONTROL_PANEL && v.window) return app_DocDialog(v.window);
    return app_ViewerPanelOf(pres);
}

static int s_revert_viewer_only = 0;

// The resting text: in a document window the current link's description
// (blank without one); the viewer's panel rests blank (its link status is
// asked without a link).
static void revert_window(Presentation* pres, GlxDialog* w) {
    GlxChar* rest = nullptr;
    if (w != control_panel(pres) && s_link_hooks.resting_text) rest = s_link_hooks.resting_text(pres);
    app_WindowStatusText(pres, w, rest ? rest : u"");
    glx_StringFree(rest);
    app_WindowStatusProgress(pres, w, 0);
}

static void revert_now(Presentation* pres) {
    each_window(pres, [&](GlxDialog* w) { revert_window(pres, w); });
}

static void revert_fired(GlxTimer* t, void*) {
    glx_TimerStop(t);
    Presentation* p = s_revert_target;
    s_revert_target = nullptr;
    if (p && pres_IsOpen(p)) {
        if (s_revert_viewer_only) {
            if (GlxDialog* panel = control_panel(p)) revert_window(p, panel);
            app_ViewerStatusClear(p);
        } else {
            revert_now(p);
            app_StatusClear(p);
        }
    }
}

void app_ViewerStatusText(Presentation* pres, const GlxChar* text) {
    if (GlxDialog* panel = control_panel(pres)) app_WindowStatusText(pres, panel, text);
}

void app_ViewerStatusProgress(Presentation* pres, int percent) {
    if (GlxDialog* panel = control_panel(pres)) app_WindowStatusProgress(pres, panel, percent);
}

void app_ViewerStatusClear(Presentation* pres) {
    if (GlxDialog* panel = control_panel(pres))
        if (GlxDialogItem* f = item(panel, "TEXT_INPUT_AREA")) glx_ItemHide(f);
    util_flush_events();
}

Presentation* app_StatusRevertTarget() { return s_revert_target; }

void app_StatusForget(Presentation* pres) {
    if (!pres || s_revert_target != pres) return;
    s_revert_target = nullptr;
    if (GlxTimer* t = app_StatusTimer()) glx_TimerStop(t);
}

static void status_revert(Presentation* pres, int delay, int viewer_only) {
    if (!pres) return;
    auto revert = [](Presentation* p, int viewer) {
        if (!viewer) revert_now(p);
        else if (GlxDialog* panel = control_panel(p)) revert_window(p, panel);
    };
    if (delay <= 0) {
        if (s_revert_target == pres) s_revert_target = nullptr;
        revert(pres, viewer_only);
        return;
    }
    // The waiting presentation is reverted now, unless it has gone since
    // (closed or reverted while its status waited).
    if (s_revert_target && s_revert_target != pres && pres_IsOpen(s_revert_target))
        revert(s_revert_target, s_revert_viewer_only);
    s_revert_viewer_only = viewer_only;
    GlxTimer* t = app_StatusTimer();
    if (!t) {
        revert(pres, viewer_only);
        return;
    }
    glx_TimerStop(t);
    glx_TimerInit(t, delay, 0, false, revert_fired, nullptr);
    s_revert_target = pres;
    glx_TimerStart(t);
}

void app_StatusRevert(Presentation* pres, int delay) { status_revert(pres, delay, 0); }

// ---- the document layer's status texts ------------------------------------------------

// The texts of an open or a save (opening, loaded so many bytes, done) go
// to the current presentation's windows and go away four seconds after
// the last one, or at once when another presentation becomes current (the
// one just opened, usually): they never stay in a window they do not
// belong to.
static Presentation* s_doc_status = nullptr;     // where the last such text shows

static int doc_status_current_changed(EventRecord*) {
    Presentation* shown = s_doc_status;
    if (shown && shown != pres_Current()) {
        s_doc_status = nullptr;
        if (pres_IsOpen(shown)) status_revert(shown, 0, 0);
    }
    return 1;
}

void app_DocumentStatusText(const GlxChar* text) {
    static EventHandler handlers[1] = {{.registered = 0, .priority = 0, .category = PRES_EVT_CATEGORY,
                                        .code = PRES_EVT_CURRENT_PRES, .subject = nullptr, .context = nullptr}};
    if (!handlers[0].registered) evt_register(handlers, 1, doc_status_current_changed);
    Presentation* pres = pres_Current();
    if (!pres) return;
    app_StatusText(pres, text);
    s_doc_status = pres;
    status_revert(pres, 4, 0);
}
void app_ViewerStatusRevert(Presentation* pres, int delay) { status_revert(pres, delay, 1); }

void app_StatusClear(Presentation* pres) {
    each_window(pres, [&](GlxDialog* w) {
        if (GlxDialogItem* f = item(w, "TEXT_INPUT_AREA")) glx_ItemHide(f);
    });
    util_flush_events();
}

// ---- the text field --------------------------------------------------------------------

int app_InputAreaOpen(const GlxChar* text) {
    if (!text || !text[0]) return 0;
    if (const GlxChar* address = ft_MailtoAddress(text)) {
        // The show's mail road asks for the message before anything goes.
        return s_link_hooks.mail_to ? s_link_hooks.mail_to(pres_Current(), address) : 0;
    }
    GlxChar* url = nullptr;
    if (ft_IsUrl(text)) {
        url = glx_StringDup(text);
    } else {
        // A fragment ("#3", "#$" for the last scene) names a scene of the
        // document: variables are expanded in the name only, and the
        // fragment goes on the URL as typed.
        size_t cut = 0;
        while (text[cut] && text[cut] != '#') cut++;
        GlxChar* name = glx_StringDup(text);
        if (!name) {
            app_ShellNotice("MEM1000", nullptr, 0);
            return 0;
        }
        // (Only a fragment: the whole text, as before.)
        if (cut > 0) name[cut] = 0;
        const GlxChar* fragment = cut > 0 ? text + cut : text + glx_StringLength(text);
        GlxChar* typed = ft_ExpandVariables(name);
        glx_StringFree(name);
        if (!typed) {                            // never opened as an empty name
            app_ShellNotice("MEM1000", nullptr, 0);
            return 0;
        }
        // A relative name belongs to the current presentation's document.
        GlxChar* abs = nullptr;
        if (ft_IsAbsolutePath(typed)) {
            abs = glx_StringDup(typed);
        } else if (s_link_hooks.resolve) {
            abs = s_link_hooks.resolve(pres_Current(), typed);
        } else {
            GlxChar* dir = pref_DocumentDir();
            abs = dir ? ft_JoinPath(dir, typed) : nullptr;
            glx_StringFree(dir);
        }
        url = abs && ft_IsUrl(abs) ? glx_StringDup(abs) : abs ? ft_FileUrl(abs) : nullptr;
        glx_StringFree(abs);
        glx_StringFree(typed);
        if (url && fragment[0]) {
            GlxChar* whole = glx_StringConcat(url, fragment);
            glx_StringFree(url);
            url = whole;
        }
        if (!url) {
            app_ShellNotice("MEM1000", nullptr, 0);
            return 0;
        }
    }
    app_BusyBegin();
    int r = url ? ft_OpenDocument(url, 1, 0) : 0;
    app_BusyEnd();
    glx_StringFree(url);
    return r;
}

// A status-line field's input: until Return (or Enter) the field stays
// shown and false is answered; then it hides, `text` takes what was typed
// (a new string, or null) and true is answered.
static bool typed_on_return(GlxDialogItem* field, GlxInputEvent* e, GlxChar** text) {
    bool activate = !e || (e->type == GLX_INPUT_KEY_DOWN && (e->key == GLX_KEY_RETURN || e->key == GLX_KEY_KP_ENTER));
    if (!activate) {
        if (!glx_ItemIsShown(field)) glx_ItemShow(field);
        return false;
    }
    *text = glx_TextItemGetText(field);
    glx_ItemHide(field);
    return true;
}

static void input_area_notify(GlxDialogItem* field, GlxInputEvent* e) {
    GlxChar* text = nullptr;
    if (!typed_on_return(field, e, &text)) return;
    GlxDialog* w = field->dialog;
    app_InputAreaOpen(text);
    glx_StringFree(text);
    // The view in front gets the keyboard: the window of a document just
    // opened, else the one typed in (focusing that one would bring it back
    // over the new document).
    Presentation* now = pres_Current();
    DocWindow* shown = now && now != app_WindowPresentation(w) ? app_ViewWindow(now, app_CurrentViewKind()) : nullptr;
    if (shown) app_FocusView(app_DocDialog(shown));
    else if (w) app_FocusView(w);
}

// The viewer's field: what is typed is followed as a link in the viewer
// (a scene reference, an address, a "mailto:" address; the show resolves
// it against the presentation it shows).
static void viewer_input_notify(GlxDialogItem* field, GlxInputEvent* e) {
    GlxChar* text = nullptr;
    if (!typed_on_return(field, e, &text)) return;
    if (text && text[0] && s_link_hooks.follow_in_viewer) s_link_hooks.follow_in_viewer(text);
    glx_StringFree(text);
}

void app_InputAreaArm(Presentation* pres, GlxDialog* window) {
    GlxDialogItem* f = item(window, "TEXT_INPUT_AREA");
    if (!f) return;
    if (glx_ItemIsShown(f)) glx_ItemHide(f);
    bool viewer = pres && window == app_ViewerPanelOf(pres);
    glx_ItemSetNotify(f, viewer ? viewer_input_notify : input_area_notify);
    glx_TextItemSetSelectionMode(f, 1);
}

void app_InputAreaShow(GlxDialog* window) {
    GlxDialogItem* f = item(window, "TEXT_INPUT_AREA");
    if (!f) return;
    if (!glx_ItemIsShown(f)) glx_ItemShow(f);
    glx_ItemSetFocus(f);              // its whole text is selected
}

// ---- filters ------------------------------------------------------------------------------

static bool is_input(const GlxInputEvent* e) {
    return e->type == GLX_INPUT_BUTTON_DOWN || e->type == GLX_INPUT_BUTTON_UP || e->type == GLX_INPUT_KEY_DOWN ||
           e->type == GLX_INPUT_KEY_UP;
}

// While pending events are flushed a click does nothing, and a key waits:
// the kit delivers it, in order, once the flush is over.
static int flush_filter(const GlxInputEvent* e, void*) {
    if (!is_input(e)) return GLX_FILTER_PASS;
    return e->type == GLX_INPUT_KEY_DOWN || e->type == GLX_INPUT_KEY_UP ? GLX_FILTER_HOLD : GLX_FILTER_SWALLOW;
}

// During a transfer only the Stop button reacts.
static int stop_filter(const GlxInputEvent* e, void*) {
    if (!is_input(e) || !pres_Current()) return 0;
    if (e->item && e->item->object.tag == glx_InternTag("STOP_STATUS_BUTTON")) {
        if (e->type == GLX_INPUT_BUTTON_DOWN) s_stop = 1;
        return 0;
    }
    return 1;
}

void app_InputFilterPush() {
    if (s_filter) return;
    glx_EventPushInputFilter(flush_filter, nullptr);
    s_filter = 1;
}

void app_InputFilterPop() {
    if (s_filter != 1) return;
    glx_EventPopInputFilter();
    s_filter = 0;
}

void app_InputFilterRestore() {
    if (!s_filter) return;
    glx_EventPopInputFilter();
    s_filter = 0;
}

// ---- transfers and Stop ---------------------------------------------------------------

void app_StopPress() { s_stop = 1; }

// The viewer's Stop button as it was before a transfer: enabled, its
// image (its action is the Stop filter's, see stop_filter).
static int s_panel_was_enabled = 0;
static GlxImage* s_panel_image = nullptr;

void app_TransferBegin(Presentation* pres) {
    if (!pres) return;
    GlxImage* stop = app_NamedImage("STOP_IMAGE");
    GlxDialog* panel = control_panel(pres);
    each_window(pres, [&](GlxDialog* w) {
        GlxDialogItem* b = item(w, "STOP_STATUS_BUTTON");
        if (!b) return;
        if (w == panel) {
            s_panel_was_enabled = glx_ItemIsEnabled(b) && glx_ItemIsShown(b);
            // The cell owns its image: keep a copy to give back.
            GlxImage* own = glx_PaletteItemGetImage(b, 0, 0);
            glx_ImageDestroy(s_panel_image);
            s_panel_image = own ? glx_ImageCopy(own) : nullptr;
            if (stop) glx_PaletteItemSetImage(b, 0, 0, glx_ImageCopy(stop));
        }
        glx_PaletteClearSelection(b);
        glx_ItemShow(b);
        glx_ItemEnable(b);
    });
    if (s_filter != 2) {
        if (s_filter == 1) glx_EventPopInputFilter();
        glx_EventPushInputFilter(stop_filter, nullptr);
        s_filter = 2;
    }
    s_stop = 0;
}

void app_TransferEnd(Presentation* pres) {
    GlxDialog* panel = control_panel(pres);
    each_window(pres, [&](GlxDialog* w) {
        GlxDialogItem* b = item(w, "STOP_STATUS_BUTTON");
        if (!b) return;
        glx_PaletteClearSelection(b);
        if (w == panel) {
            if (s_panel_image) glx_PaletteItemSetImage(b, 0, 0, s_panel_image);
            s_panel_image = nullptr;
            if (s_panel_was_enabled) return;
        }
        glx_ItemHide(b);
        glx_ItemDisable(b);
    });
    if (s_filter == 2) {
        glx_EventPopInputFilter();
        s_filter = 0;
    }
}

int app_TransferActive(Presentation*) { return s_filter != 0; }

// Once the program is quitting every transfer stops, the one under way
// and any that would start before the end (a Stop reset does not clear it).
static int s_quitting = 0;

int app_StopRequested() {
    if (!s_stop && !s_quitting) util_flush_events();
    return s_stop || s_quitting;
}

int app_StopRequestedFor(Presentation*) { return app_StopRequested(); }

void app_StopReset(Presentation*) { s_stop = 0; }

void app_StopAll() { s_quitting = 1; }

int app_Quitting() { return s_quitting; }
