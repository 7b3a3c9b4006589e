// show_panel.cpp - the viewer's control panel beside the show window: the
// scene label "n / m", the Stop/Go button of automatic play, the panel's
// commands and the go-to dialog.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "core/evt.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "kit/glx_event.h"
#include "show/show_state.h"

namespace {
const ShowAppHooks* hooks() { return show_AppHooks(); }

// A press on the panel's status line (its text or the progress bar laid
// over it) shows the field for a link to follow, its whole text selected,
// as in the presentation windows; what is typed there is the shell's.
int panel_press(GlxObject* o, GlxInputEvent* e) {
    auto parent = glx_ClassMethod<GLX_M_BUTTON_DOWN>(glx_DialogClass);
    int r = parent ? parent(o, e) : 0;
    if (e && e->item && (e->item->object.tag == glx_InternTag("TEXT_STATUS_AREA") ||
                         e->item->object.tag == glx_InternTag("TEXT_STATUS_P_AREA"))) {
        auto* panel = reinterpret_cast<GlxDialog*>(o);
        if (GlxDialogItem* field = glx_DialogFindItemNamed(panel, "TEXT_INPUT_AREA")) {
            if (!glx_ItemIsShown(field)) glx_ItemShow(field);
            glx_ItemSetFocus(field);
        }
    }
    return r;
}

// The panel's dialog class, named for "viewer.vr" (made once).
void panel_class() {
    static GlxClass* cls = nullptr;
    if (cls) return;
    cls = glx_ClassCreateSubclass(glx_DialogClass, sizeof(GlxClass));
    glx_ClassSetName(cls, "VIEWER_PANEL_CLASS");
    glx_ClassSet<GLX_M_BUTTON_DOWN, panel_press>(cls);
}

GlxDialog* load(const char* file, const char* tag) {
    GlxResId root = glx_ResOpenFile(file);
    if (!root) return nullptr;
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
    glx_ResCloseFile(root);
    if (o && !glx_ObjectIsA(o, glx_DialogClass)) {
        glx_ObjectDestroy(o);
        o = nullptr;
    }
    return reinterpret_cast<GlxDialog*>(o);
}

GlxImage* load_image(const char* file, const char* tag) {
    GlxResId root = glx_ResOpenFile(file);
    if (!root) return nullptr;
    GlxImage* img = nullptr;
    glx_Guard([&] { img = glx_ImageLoad(root, glx_InternTag(tag)); });
    glx_ResCloseFile(root);
    return img;
}

int panel_close(GlxWindow*, void* data) {
    show_PanelClosed(static_cast<ShowPanel*>(data)->state);
    return 1;
}

int panel_command(GlxObject*, GlxTag command, void*, void* data) {
    auto* panel = static_cast<ShowPanel*>(data);
    const char* name = glx_TagName(command);
    return name ? show_PanelCommand(panel->state, name) : 0;
}

GlxDialogItem* goto_item(ShowPanel* panel, const char* tag) {
    return panel && panel->gotoDialog ? glx_DialogFindItemNamed(panel->gotoDialog, tag) : nullptr;
}

// The slider writes its value into the number field.
void slider_moved(GlxDialogItem* slider, GlxInputEvent*) {
    ShowPanel* panel = show_State()->panel;
    if (GlxDialogItem* f = goto_item(panel, "VIEWER_GOTO_SL_NUM")) {
        std::string t = std::to_string(glx_ItemGetValue(slider));
        glx_TextItemSetTextNative(f, t.c_str());
    }
}

// OK and Apply of the go-to dialog: 1 done (OK closes it), 0 the field
// held no number (the dialog stays for another try).
int goto_confirmed(GlxDialog*, GlxDialogItem*, void* data) {
    auto* panel = static_cast<ShowPanel*>(data);
    if (!panel || !panel->state) return 0;
    GlxDialogItem* f = goto_item(panel, "VIEWER_GOTO_SL_NUM");
    GlxDialogItem* slider = goto_item(panel, "VIEWER_GOTO_SLIDER");
    GlxChar* text = f ? glx_TextItemGetText(f) : nullptr;
    int r = show_GoToConfirm(panel->state, text, slider ? int(glx_ItemGetValue(slider)) : -1);
    glx_StringFree(text);
    return r;
}

// Scenes inserted and removed renew the label while the go-to dialog
// exists: an insertion at once, a removal with the next change of the
// current scene (the removed scene is still counted while it goes).
int goto_model_event(EventRecord* e) {
    ShowState* s = show_State();
    ShowPanel* panel = s->panel;
    if (!panel || !panel->gotoDialog) return 1;
    if (e->code == PRES_EVT_SCENE_INSERTED) {
        show_UpdateGoToLabel(s);
    } else if (e->code == PRES_EVT_SCENE_REMOVED) {
        panel->labelPending = 1;
    } else if (e->code == PRES_EVT_CURRENT_SCENE && panel->labelPending) {
        panel->labelPending = 0;
        show_UpdateGoToLabel(s);
    }
    return 1;
}

void build_goto(ShowPanel* panel) {
    panel->gotoDialog = load("viewergt.vr", "VIEWER_GOTO_CONFIRM");
    if (!panel->gotoDialog) return;
    if (glx_ObjectIsA(&panel->gotoDialog->window.object, glx_ConfirmClass)) {
        auto* c = reinterpret_cast<GlxConfirm*>(panel->gotoDialog);
        glx_ConfirmSetApply(c, goto_confirmed);
        glx_ConfirmSetHookData(c, panel);
    }
    if (GlxDialogItem* slider = goto_item(panel, "VIEWER_GOTO_SLIDER")) glx_ItemSetNotify(slider, slider_moved);
    static const int codes[3] = {PRES_EVT_SCENE_INSERTED, PRES_EVT_SCENE_REMOVED, PRES_EVT_CURRENT_SCENE};
    for (int i = 0; i < 3; i++) {
        panel->gotoEvents[i] = EventHandler{};
        panel->gotoEvents[i].category = PRES_EVT_CATEGORY;
        panel->gotoEvents[i].code = codes[i];
    }
    evt_register(panel->gotoEvents, 3, goto_model_event);
}

// Sets the go-to dialog for scene n: the slider's range over the scene
// numbers, enabled only when there is a scene to go to.
void set_goto(ShowState* s, int n) {
    ShowPanel* panel = s->panel;
    Scene* last = s->presentation ? pres_LastScene(s->presentation) : nullptr;
    int lastNum = last ? int(last->number) : 0;
    if (!last) n = 0;
    if (GlxDialogItem* slider = goto_item(panel, "VIEWER_GOTO_SLIDER")) {
        glx_ItemSetRange(slider, 0, lastNum);
        glx_ItemSetValue(slider, n);
        if (n > 0) glx_ItemEnable(slider);
        else glx_ItemDisable(slider);
    }
    if (GlxDialogItem* f = goto_item(panel, "VIEWER_GOTO_SL_NUM")) {
        std::string t = std::to_string(n);
        glx_TextItemSetTextNative(f, t.c_str());
    }
}
}  // namespace

ShowPanel* show_Panel(ShowState* s) {
    if (s->panel) return s->panel;
    auto* panel = static_cast<ShowPanel*>(glx_MemTryAllocZeroed(sizeof(ShowPanel)));
    if (!panel) return nullptr;
    panel->state = s;
    panel_class();
    panel->window = load("viewer.vr", "VIEWER_DIALOG");
    build_goto(panel);
    if (panel->window) {
        glx_WindowSetCloseHook(&panel->window->window, panel_close, panel);
        glx_DialogSetCommandHook(panel->window, panel_command, panel);
    }
    panel->stopImage = load_image("viewer.vr", "STOP_IMAGE");
    panel->goImage = load_image("viewer.vr", "GO_IMAGE");
    if (hooks()->string) {
        panel->stopString = hooks()->string("STOP_STRING");
        panel->goString = hooks()->string("GO_STRING");
    }
    s->panel = panel;
    return panel;
}

GlxDialog* show_ViewerPanel(Presentation* p) {
    ShowState* s = show_State();
    return p && s->presentation == p && s->panel ? s->panel->window : nullptr;
}

GlxImage* show_StopImage() { return load_image("viewer.vr", "STOP_IMAGE"); }

void show_ShowPanel(ShowState* s) {
    ShowPanel* panel = show_Panel(s);
    if (!panel || !panel->window) return;
    show_TitlePanel(s);
    show_UpdateGoToLabel(s);
    // The show window owns the panel (before it opens, which tells the
    // window manager): the panel stays above the show, also while the show
    // has the keys.
    if (s->window && !s->pluginMode) glx_WindowSetOwner(&panel->window->window, &s->window->window);
    // A show inside a browser page has no window of ours to stay above:
    // the panel is put above all windows, or the browser would hide it.
    if (s->pluginMode)
        glx_WindowSetFlags(&panel->window->window, glx_WindowGetFlags(&panel->window->window) | GLX_WINDOW_STAY_ON_TOP);
    glx_DialogOpen(panel->window);
    glx_WindowRaise(&panel->window->window);
}

// The panel takes the shown presentation's viewer-control title.
void show_TitlePanel(ShowState* s) {
    ShowPanel* panel = s->panel;
    if (!panel || !panel->window || !s->presentation || !hooks()->window_title) return;
    GlxChar* t = hooks()->window_title(s->presentation, 7);
    if (t) glx_WindowSetTitle(&panel->window->window, t);
    glx_StringFree(t);
}

void show_ClearPanelStatus(ShowState* s) {
    if (!s->panel || !s->panel->window) return;
    if (GlxDialogItem* field = glx_DialogFindItemNamed(s->panel->window, "TEXT_INPUT_AREA")) glx_ItemHide(field);
}

void show_HidePanel(ShowState* s) {
    if (s->panel && s->panel->window) glx_DialogClose(s->panel->window);
}

void show_GoToLabel(ShowState* s, char* out, int size) {
    Scene* last = s->presentation ? pres_LastScene(s->presentation) : nullptr;
    std::snprintf(out, size_t(size), "%d / %d", s->current ? int(s->current->number) : 0, last ? int(last->number) : 0);
}

void show_UpdateGoToLabel(ShowState* s) {
    ShowPanel* panel = s->panel;
    if (!panel) return;
    char buf[64];
    show_GoToLabel(s, buf, sizeof buf);
    if (panel->window)
        if (GlxDialogItem* it = glx_DialogFindItemNamed(panel->window, "VIEWER_GOTO")) glx_ItemSetTitleNative(it, buf);
    if (panel->gotoDialog) set_goto(s, s->current ? int(s->current->number) : 0);
}

int show_GoToConfirm(ShowState* s, const GlxChar* fieldText, int sliderValue) {
    char* t = fieldText ? glx_StringTryToNative(fieldText) : nullptr;
    char* end = nullptr;
    long n = t ? std::strtol(t, &end, 10) : 0;
    bool number = t && end != t;
    while (number && (*end == ' ' || *end == '\t')) end++;
    if (number && *end) number = false;
    glx_MemFree(t);
    if (!number) {
        if (hooks()->notice) hooks()->notice("GOTO1000", nullptr);
        return 0;
    }
    Scene* last = s->presentation ? pres_LastScene(s->presentation) : nullptr;
    int lastNum = last ? last->number : 0;
    if (n != sliderValue) {
        if (n > lastNum) n = lastNum;
        if (s->panel && s->panel->gotoDialog) set_goto(s, int(n));
    }
    if (n < 0 || n > lastNum) n = 0;
    if (n > 0) show_GoToNumber(s, int(n));
    return 1;
}

void show_SetStopGo(ShowState* s, int button) {
    ShowPanel* panel = s->panel;
    if (!panel) return;
    panel->automaticButton = button;
    if (!panel->window) return;
    GlxDialogItem* b = glx_DialogFindItemNamed(panel->window, "STOP_STATUS_BUTTON");
    if (!b) return;
    if (button) {
        glx_ItemShow(b);
        glx_ItemEnable(b);
    } else {
        glx_ItemHide(b);
        glx_ItemDisable(b);
    }
}

int show_PanelCommand(ShowState* s, const char* tag) {
    std::string t = tag;
    Presentation* p = s->presentation;
    if (t == "VIEWER_PV_FIRST") show_First(s);
    else if (t == "VIEWER_PV_PREV") show_Previous(s);
    else if (t == "VIEWER_NX_NEXT") show_Next(s);
    else if (t == "VIEWER_NX_LAST") show_Last(s);
    else if (t == "VIEWER_FIL_BACK") show_Back(s);
    else if (t == "VIEWER_GOTO") {
        if (s->panel && s->panel->gotoDialog) {
            show_UpdateGoToLabel(s);
            glx_WindowOpenAboveTopmost(&s->panel->gotoDialog->window);
        }
    } else if (t == "VIEWER_FIL_OPEN") {
        if (hooks()->open_dialog) hooks()->open_dialog();
    } else if (t == "VIEWER_FIL_SAVE") {
        if (p) {
            pres_SetCurrent(p);
            if (hooks()->save) hooks()->save(p);
        }
    } else if (t == "VIEWER_FIL_EDIT") {
        // A show that came above the notebook stays on top no longer: the
        // editor the user asked for comes in front of it.
        if (s->window && !s->pluginMode && (glx_WindowGetFlags(&s->window->window) & GLX_WINDOW_STAY_ON_TOP))
            glx_WindowSetFlags(&s->window->window,
                               glx_WindowGetFlags(&s->window->window) & ~unsigned(GLX_WINDOW_STAY_ON_TOP));
        if (p && hooks()->show_editor) hooks()->show_editor(p, s->current);
        if (!s->windowOpen) show_HidePanel(s);
    } else if (t == "VIEWER_FIL_CLOSE") {
        show_Stop(s);
        if (!s->presentation && hooks()->after_close) hooks()->after_close();
    } else if (t == "VIEWER_FIL_PREF") {
        // The set-up dialog is opened by the shell's command table.
        return 0;
    } else if (t == "VIEWER_FIL_PRNT") {
        if (p && hooks()->print) hooks()->print(p);
    } else if (t == "STOP_STATUS_BUTTON") {
        if (s->panel && s->panel->automaticButton == 1) show_SetAutomatic(s, 0);
        else if (s->panel && s->panel->automaticButton == 2) {
            show_SetAutomatic(s, 1);
            if (s->current && s->current->slide_time) show_AutoStart(s, int32_t(s->current->slide_time));
        }
    } else {
        return 0;
    }
    return 1;
}
