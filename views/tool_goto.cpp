// tool_goto.cpp - scene navigation and the go-to dialog.
//
// The slider runs from 1 to the scene count while the presentation has a
// current scene, from 0 otherwise (0 to 0 without scenes); the number field
// shows the number the dialog stands on.  Apply reads the field: a text
// that is not an integer is answered by "GOTO1000" and the dialog comes
// back; a number above the last scene is taken as the last; a number of 0
// or below names no scene: the presentation is left without a current one.
#include "views/tool_goto.h"

#include <cstdio>
#include <string>

#include "core/evt.h"
#include "core/exit.h"
#include "document/pres_model.h"
#include "kit/glx_window_owner.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "views/tool_shell.h"

namespace {
struct GotoDialog {
    GlxConfirm* confirm;
    GlxDialogItem* slider;
    GlxDialogItem* number;
    EventHandler handlers[4];
};
// One go-to dialog in the process, built on the first go-to command.
GotoDialog* g_goto = nullptr;

GlxDialog* dialog_of(GotoDialog* g) { return g && g->confirm ? &g->confirm->dialog : nullptr; }

int32_t last_number(Presentation* p) {
    Scene* last = pres_LastScene(p);
    return last ? last->number : 0;
}

// Shows `number` of a presentation of `count` scenes (a negative number:
// the current scene's).
void refresh_count(GotoDialog* g, Presentation* p, long number, long count) {
    if (!g) return;
    if (number < 0) {
        Scene* cur = pres_CurrentScene(p);
        number = cur ? cur->number : 0;
    }
    if (count <= 0) number = count = 0;
    if (number > count) number = count;
    if (g->slider) {
        glx_ItemSetRange(g->slider, number > 0 ? 1 : 0, count);
        glx_ItemSetValue(g->slider, number);
    }
    tool_SetItemText(g->number, std::to_string(number));
}

void refresh(GotoDialog* g, Presentation* p, long number) { refresh_count(g, p, number, last_number(p)); }

int on_event(EventRecord* e) {
    GotoDialog* g = g_goto;
    Presentation* p = nullptr;
    long count = -1;
    switch (e->code) {
    case PRES_EVT_SCENE_INSERTED:
        p = e->context ? *static_cast<Presentation**>(e->context) : nullptr;
        break;
    case PRES_EVT_SCENE_REMOVED:
        // Told while the scene is still in the list: the count it leaves.
        p = static_cast<Presentation*>(e->subject);
        count = last_number(p) - 1;
        break;
    case PRES_EVT_CURRENT_PRES:
    case PRES_EVT_CURRENT_SCENE:
        p = static_cast<Presentation*>(e->context);
        break;
    default:
        tool_Debug("S_Select: unhandled event action(%d)\n", int(e->code));
        return 1;
    }
    if (!p) return 1;
    Scene* cur = pres_CurrentScene(p);
    long number = cur ? cur->number : 0;
    if (count >= 0) {
        // The removed scene may be the current one or lie before it.
        auto* gone = static_cast<Scene*>(e->context);
        if (gone && cur && gone->number < cur->number) number--;
        refresh_count(g, p, number, count);
    } else {
        refresh(g, p, number);
    }
    return 1;
}

void shutdown(void*) {
    if (!g_goto) return;
    evt_unregister(g_goto->handlers, 4);
}

int apply_hook(GlxDialog*, GlxDialogItem*, void*) {
    tool_GotoApply();
    return 1;
}

void slider_notify(GlxDialogItem*, GlxInputEvent*) { tool_GotoSliderMoved(); }

GotoDialog* build() {
    if (g_goto) return g_goto;
    auto* g = static_cast<GotoDialog*>(glx_MemTryAllocZeroed(sizeof(GotoDialog)));
    if (!g) return nullptr;
    GlxObject* o = tool_LoadObject("goto.vr", "GOTO_CONFIRM");
    if (o && glx_ObjectIsA(o, glx_ConfirmClass)) {
        g->confirm = reinterpret_cast<GlxConfirm*>(o);
        // The dialog's own buttons: Apply goes to the number, Help says so.
        glx_ConfirmSetButtonFlag(g->confirm, GLX_CONFIRM_OK, false);
        glx_ConfirmShowApply(g->confirm);
        glx_ConfirmSetApply(g->confirm, apply_hook);
        o->tag = glx_InternTag("GOTO_CONFIRM");
        g->slider = tool_Find(&g->confirm->dialog, "GOTO_SLIDER");
        g->number = tool_Find(&g->confirm->dialog, "GOTO_SL_NUM");
        if (g->slider) glx_ItemSetNotify(g->slider, slider_notify);
    } else if (o) {
        glx_ObjectDestroy(o);
    }
    const int32_t codes[4] = {PRES_EVT_CURRENT_PRES, PRES_EVT_CURRENT_SCENE, PRES_EVT_SCENE_INSERTED,
                              PRES_EVT_SCENE_REMOVED};
    for (int i = 0; i < 4; i++) {
        g->handlers[i].category = PRES_EVT_CATEGORY;
        g->handlers[i].code = codes[i];
    }
    evt_register(g->handlers, 4, on_event);
    g_goto = g;
    refresh(g, pres_Current(), -1);
    exit_register(shutdown, nullptr);
    return g;
}

void go(Presentation* p, Scene* s) {
    if (p && s && s != pres_CurrentScene(p)) pres_SetCurrentScene(p, s);
}

int show_again(GlxNotice*, GlxInputEvent*) {
    if (GlxDialog* d = dialog_of(g_goto)) glx_WindowOpenAboveTopmost(&d->window);
    return 1;
}
}  // namespace

void tool_GotoFirst(Presentation* p) { go(p, pres_FirstScene(p)); }
void tool_GotoLast(Presentation* p) { go(p, pres_LastScene(p)); }

void tool_GotoPrev(Presentation* p) {
    Scene* cur = pres_CurrentScene(p);
    if (cur) go(p, pres_PrevScene(p, cur));
}

void tool_GotoNext(Presentation* p) {
    Scene* cur = pres_CurrentScene(p);
    if (cur) go(p, pres_NextScene(p, cur));
}

void tool_CmdGotoDialog() {
    GotoDialog* g = build();
    if (GlxDialog* d = dialog_of(g)) glx_WindowOpenAboveTopmost(&d->window);
}

void tool_GotoSliderMoved() {
    if (!g_goto || !g_goto->slider) return;
    tool_SetItemText(g_goto->number, std::to_string(glx_ItemGetValue(g_goto->slider)));
}

int tool_GotoApply() {
    GotoDialog* g = g_goto;
    if (!g || !g->number) return 0;
    Presentation* p = pres_Current();
    long n = 0;
    if (!glx_Guard([&] { n = glx_TextItemGetInteger(g->number); })) {
        tool_Notice("GOTO1000", nullptr, show_again);
        return 0;
    }
    int32_t last = last_number(p);
    if (!g->slider || n != glx_ItemGetValue(g->slider)) {
        if (n > last) n = last;
        refresh(g, p, n);
    }
    // No scene of that number (0, below it, beyond the last): the
    // presentation is left without a current scene.
    if (n < 0 || n > last) n = 0;
    if (!p) return 0;
    Scene* s = n > 0 ? pres_SceneByNumber(p, int32_t(n)) : nullptr;
    pres_SetCurrentScene(p, s);
    EventRecord e{};
    e.category = 16;
    e.code = 68;
    e.subject = p;
    e.context = s;
    evt_broadcast(&e);
    return 1;
}

void tool_GotoHelp() { tool_Debug("help not yet available for goto \n"); }

GlxConfirm* tool_GotoDialog() { return g_goto ? g_goto->confirm : nullptr; }
