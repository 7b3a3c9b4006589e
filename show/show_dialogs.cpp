// show_dialogs.cpp - the set-up dialog (SS_CONFIRM of "showinit.vr") and
// the effects dialog (EFF_CONFIRM of "showeffe.vr"): built on first use,
// kept to the end of the process, filled from the current presentation
// (again whenever another presentation becomes current while they are
// open) and stored by their apply (OK) buttons through show_SetupStore and
// show_EffectsApply.
#include <string>
#include <vector>

#include "core/evt.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "show/show_state.h"
#include "text/txt_record.h"

namespace {
// The two dialogs and their working values (process-wide: the dialogs live
// to the end of the process).
struct ShowDialogs {
    GlxConfirm* setup;
    ShowSetupValues values;
    GlxConfirm* effects;
    ShowEffectsList list;
    int32_t handlersOn;
};
ShowDialogs g_dialogs;

const ShowAppHooks* hooks() { return show_AppHooks(); }

GlxConfirm* load(const char* file, const char* tag) {
    GlxResId root = glx_ResOpenFile(file);
    if (!root) return nullptr;
    GlxObject* o = nullptr;
    glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
    glx_ResCloseFile(root);
    if (o && !glx_ObjectIsA(o, glx_ConfirmClass)) {
        glx_ObjectDestroy(o);
        o = nullptr;
    }
    return reinterpret_cast<GlxConfirm*>(o);
}

GlxDialogItem* item(GlxConfirm* c, const char* tag) { return c ? glx_DialogFindItemNamed(&c->dialog, tag) : nullptr; }

void set_number(GlxDialogItem* it, long n) {
    if (!it) return;
    std::string t = std::to_string(n);
    glx_TextItemSetTextNative(it, t.c_str());
}

void enable(GlxDialogItem* it, bool on) {
    if (!it) return;
    if (on) glx_ItemEnable(it);
    else glx_ItemDisable(it);
}

// ---- set-up --------------------------------------------------------------------------------

void setup_fill(Presentation* p) {
    int slide = 1, cycles = 1;
    show_SetupLoad(p, &g_dialogs.values, &slide, &cycles);
    const ShowSetupValues& v = g_dialogs.values;
    GlxConfirm* c = g_dialogs.setup;
    if (GlxDialogItem* it = item(c, "SS_SHOW_FROM")) glx_ItemSetValue(it, v.fromBeginning ? 0 : 1);
    set_number(item(c, "SS_SLIDE_NUM"), slide);
    enable(item(c, "SS_SLIDE_NUM"), !v.fromBeginning);
    if (GlxDialogItem* it = item(c, "SS_FULL_SCREEN")) glx_ToggleSetValue(it, v.fullScreen);
    if (GlxDialogItem* it = item(c, "SS_HIDE_CONTROL")) glx_ToggleSetValue(it, v.hideControl);
    if (GlxDialogItem* it = item(c, "SS_CYCLES")) glx_ItemSetValue(it, v.continuous ? 0 : 1);
    set_number(item(c, "SS_CYCLE_NUM"), cycles);
    enable(item(c, "SS_CYCLE_NUM"), !v.continuous);
    if (GlxDialogItem* it = item(c, "SS_CONTROL")) glx_ItemSetValue(it, v.automatic ? 0 : 1);
}

// The choices and toggles as the dialog shows them: what OK stores is
// what the user sees, whichever way each item was changed.
void setup_read_items() {
    GlxConfirm* c = g_dialogs.setup;
    ShowSetupValues& v = g_dialogs.values;
    if (GlxDialogItem* it = item(c, "SS_SHOW_FROM")) v.fromBeginning = glx_ItemGetValue(it) == 0;
    if (GlxDialogItem* it = item(c, "SS_FULL_SCREEN")) v.fullScreen = glx_ToggleGetValue(it);
    if (GlxDialogItem* it = item(c, "SS_HIDE_CONTROL")) v.hideControl = glx_ToggleGetValue(it);
    if (GlxDialogItem* it = item(c, "SS_CYCLES")) v.continuous = glx_ItemGetValue(it) == 0;
    if (GlxDialogItem* it = item(c, "SS_CONTROL")) v.automatic = glx_ItemGetValue(it) == 0;
}

// The choices and toggles carry no command of their own: a change made by
// the user reaches the dialog through the item's notify hook.
void setup_item_notify(GlxDialogItem* it, GlxInputEvent*) {
    if (it) show_SetupCommand(glx_TagName(it->object.tag));
}

int setup_apply(GlxDialog*, GlxDialogItem*, void*) {
    Presentation* p = pres_Current();
    if (!p) return 1;
    GlxConfirm* c = g_dialogs.setup;
    setup_read_items();
    GlxChar* slide = item(c, "SS_SLIDE_NUM") ? glx_TextItemGetText(item(c, "SS_SLIDE_NUM")) : nullptr;
    GlxChar* cycles = item(c, "SS_CYCLE_NUM") ? glx_TextItemGetText(item(c, "SS_CYCLE_NUM")) : nullptr;
    const char* failed = show_SetupStore(p, &g_dialogs.values, slide, cycles);
    glx_StringFree(slide);
    glx_StringFree(cycles);
    if (!failed) return 1;
    if (hooks()->notice) hooks()->notice(failed, nullptr);
    // The field shows the stored value again.
    bool cyc = std::string(failed) == "SHOW1004" || std::string(failed) == "SHOW1005";
    if (cyc) set_number(item(c, "SS_CYCLE_NUM"), show_Cycles(p) > 0 ? show_Cycles(p) : 1);
    else set_number(item(c, "SS_SLIDE_NUM"), show_StartScene(p) > 0 ? show_StartScene(p) : 1);
    return 0;
}

int setup_command(GlxObject*, GlxTag command, void*, void*) { return show_SetupCommand(glx_TagName(command)); }

// ---- effects --------------------------------------------------------------------------------

// The scene's title text without its final paragraph end, as it stands
// (any script).
std::u16string title_of(Scene* s) {
    if (!s || !s->title || s->title->length <= 1) return u"";
    const GlxChar* c = txt_GetChars(s->title, 0, s->title->length - 1);
    return c ? std::u16string(c, size_t(s->title->length - 1)) : u"";
}

// ORDER: the erase choices of "showeffe.vr".
const int kEraseCodes[] = {0, 1, 2, 4, 5, 6, 7};

void effects_select(int row) {
    ShowEffectsList& l = g_dialogs.list;
    if (row < 0 || row >= l.count) return;
    l.selected = row;
    const ShowEffectEntry& e = l.entries[row];
    if (GlxDialogItem* it = item(g_dialogs.effects, "EFF_DRAW_EFFECT"))
        glx_ItemSetValue(it, e.draw >= 0 && e.draw <= 7 ? e.draw : 0);
    int erase = 0;
    for (int i = 0; i < 7; i++)
        if (kEraseCodes[i] == e.erase) erase = i;
    if (GlxDialogItem* it = item(g_dialogs.effects, "EFF_ERASE_EFFECT")) glx_ItemSetValue(it, erase);
    set_number(item(g_dialogs.effects, "EFF_SLIDE_TIME"), e.slideTime);
}

void effects_fill() {
    Presentation* p = pres_Current();
    if (!p || !g_dialogs.effects) return;
    if (show_EffectsFill(&g_dialogs.list, p) != 0) return;
    GlxDialogItem* list = item(g_dialogs.effects, "EFF_SLIDE_LIST");
    if (!list) return;
    std::vector<std::u16string> rows;
    int i = 1;
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s), i++) {
        std::string n = "[" + std::to_string(i) + "] ";
        rows.push_back(std::u16string(n.begin(), n.end()) + title_of(s));
    }
    std::vector<const GlxChar*> texts;
    for (const std::u16string& r : rows) texts.push_back(r.c_str());
    glx_ListSetStrings(list, texts.data(), int(texts.size()));
    effects_select(g_dialogs.list.selected >= 0 ? g_dialogs.list.selected : 0);
}

void list_notify(GlxDialogItem* it, GlxInputEvent*) { effects_select(glx_ListGetSelection(it)); }

// A draw or erase effect chosen by the user goes into the selected row's
// entry at once, so that another row chosen next keeps it.
void effect_notify(GlxDialogItem* it, GlxInputEvent*) {
    if (it) show_EffectsCommand(glx_TagName(it->object.tag));
}

void time_notify(GlxDialogItem* it, GlxInputEvent*) {
    ShowEffectsList& l = g_dialogs.list;
    if (!l.entries || l.selected < 0 || l.selected >= l.count) return;
    GlxChar* t = glx_TextItemGetText(it);
    int32_t v = 0;
    const char* notice = nullptr;
    if (show_ParseSlideTime(t, &v, &notice) == 0) l.entries[l.selected].slideTime = v;
    else if (notice && hooks()->notice) hooks()->notice(notice, nullptr);
    glx_StringFree(t);
}

int effects_apply(GlxDialog*, GlxDialogItem*, void*) {
    if (Presentation* p = pres_Current()) {
        show_EffectsApply(&g_dialogs.list, p);
        // The views showing the scenes' effects (the sorter's bar) follow.
        pres_Announce(82, p->current_scene, p);
    }
    return 1;
}

int effects_command(GlxObject*, GlxTag command, void*, void*) { return show_EffectsCommand(glx_TagName(command)); }

int model_event(EventRecord* e) {
    if (!g_dialogs.effects || !glx_WindowIsOpen(&g_dialogs.effects->dialog.window)) return 1;
    if (e->code == 60 || e->code == 46) effects_fill();
    if (e->code == 47) {
        Scene* removed = static_cast<Scene*>(e->context);
        Presentation* p = static_cast<Presentation*>(e->subject);
        if (removed && p) {
            int left = pres_SceneCount(p) - 1;
            show_EffectsRemoved(&g_dialogs.list, removed->number, left);
            effects_fill();
        }
    }
    return 1;
}
EventHandler g_model_events[3] = {{0, 0, 15, 60, nullptr, nullptr}, {0, 0, 15, 46, nullptr, nullptr},
                                  {0, 0, 15, 47, nullptr, nullptr}};

// Another presentation made current while the set-up dialog is open: the
// dialog shows the settings of the presentation its OK stores into.
int setup_model_event(EventRecord*) {
    if (g_dialogs.setup && glx_WindowIsOpen(&g_dialogs.setup->dialog.window) && pres_Current())
        setup_fill(pres_Current());
    return 1;
}
EventHandler g_setup_events[1] = {{0, 0, 15, 60, nullptr, nullptr}};
}  // namespace

void show_OpenSetup(Presentation* p) {
    if (!p) return;
    if (!g_dialogs.setup) {
        g_dialogs.setup = load("showinit.vr", "SS_CONFIRM");
        if (!g_dialogs.setup) return;
        glx_ConfirmSetApply(g_dialogs.setup, setup_apply);
        glx_DialogSetCommandHook(&g_dialogs.setup->dialog, setup_command, nullptr);
        for (const char* tag : {"SS_SHOW_FROM", "SS_FULL_SCREEN", "SS_HIDE_CONTROL", "SS_CYCLES", "SS_CONTROL"})
            if (GlxDialogItem* it = item(g_dialogs.setup, tag)) glx_ItemSetNotify(it, setup_item_notify);
        evt_register(g_setup_events, 1, setup_model_event);
    }
    setup_fill(p);
    glx_WindowOpenAboveTopmost(&g_dialogs.setup->dialog.window);
}

int show_SetupCommand(const char* tag) {
    std::string t = tag ? tag : "";
    GlxConfirm* c = g_dialogs.setup;
    ShowSetupValues& v = g_dialogs.values;
    auto value = [&](const char* name) { return item(c, name) ? glx_ItemGetValue(item(c, name)) : 0L; };
    if (t == "SS_SHOW_FROM") {
        v.fromBeginning = value("SS_SHOW_FROM") == 0;
        enable(item(c, "SS_SLIDE_NUM"), !v.fromBeginning);
    } else if (t == "SS_CYCLES") {
        v.continuous = value("SS_CYCLES") == 0;
        enable(item(c, "SS_CYCLE_NUM"), !v.continuous);
    } else if (t == "SS_CONTROL") {
        v.automatic = value("SS_CONTROL") == 0;
    } else if (t == "SS_FULL_SCREEN") {
        v.fullScreen = item(c, "SS_FULL_SCREEN") ? glx_ToggleGetValue(item(c, "SS_FULL_SCREEN")) : 0;
    } else if (t == "SS_HIDE_CONTROL") {
        v.hideControl = item(c, "SS_HIDE_CONTROL") ? glx_ToggleGetValue(item(c, "SS_HIDE_CONTROL")) : 0;
    } else if (t == "SS_EFFECT") {
        show_OpenEffects(pres_Current());
    } else {
        return 0;
    }
    return 1;
}

void show_OpenEffects(Presentation* p) {
    if (!p) return;
    if (!g_dialogs.effects) {
        g_dialogs.effects = load("showeffe.vr", "EFF_CONFIRM");
        if (!g_dialogs.effects) return;
        glx_ConfirmSetApply(g_dialogs.effects, effects_apply);
        glx_DialogSetCommandHook(&g_dialogs.effects->dialog, effects_command, nullptr);
        if (GlxDialogItem* l = item(g_dialogs.effects, "EFF_SLIDE_LIST")) {
            glx_ListViewSetSelectionMode(l, 1);
            glx_ItemSetNotify(l, list_notify);
        }
        if (GlxDialogItem* f = item(g_dialogs.effects, "EFF_SLIDE_TIME")) glx_ItemSetNotify(f, time_notify);
        for (const char* tag : {"EFF_DRAW_EFFECT", "EFF_ERASE_EFFECT"})
            if (GlxDialogItem* it = item(g_dialogs.effects, tag)) glx_ItemSetNotify(it, effect_notify);
        evt_register(g_model_events, 3, model_event);
        g_dialogs.handlersOn = 1;
        // Try plays nothing (the effects are seen in the show), so it is
        // shown disabled rather than as a button that does nothing.
        enable(item(g_dialogs.effects, "TRY_EFFECT"), false);
    }
    glx_WindowOpenAboveTopmost(&g_dialogs.effects->dialog.window);
    effects_fill();
}

int show_EffectsCommand(const char* tag) {
    std::string t = tag ? tag : "";
    ShowEffectsList& l = g_dialogs.list;
    if (t == "EFF_DRAW_EFFECT") {
        long v = item(g_dialogs.effects, t.c_str()) ? glx_ItemGetValue(item(g_dialogs.effects, t.c_str())) : -1;
        if (l.entries && l.selected >= 0 && l.selected < l.count && v >= 0 && v <= 7) l.entries[l.selected].draw = int32_t(v);
    } else if (t == "EFF_ERASE_EFFECT") {
        long v = item(g_dialogs.effects, t.c_str()) ? glx_ItemGetValue(item(g_dialogs.effects, t.c_str())) : -1;
        if (l.entries && l.selected >= 0 && l.selected < l.count && v >= 0 && v < 7) l.entries[l.selected].erase = kEraseCodes[v];
    } else if (t == "TRY_EFFECT") {
        // Nothing: the button is disabled.
    } else {
        return 0;
    }
    return 1;
}

// Dialogs that were built: the set-up and the effects dialog (tests).
GlxDialog* show_SetupDialog() { return g_dialogs.setup ? &g_dialogs.setup->dialog : nullptr; }
GlxDialog* show_EffectsDialog() { return g_dialogs.effects ? &g_dialogs.effects->dialog : nullptr; }
