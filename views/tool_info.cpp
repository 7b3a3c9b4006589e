// tool_info.cpp - the information dialogs.
//
// The subject follows the events from the first presentation on: a
// selection change makes the drawing the subject (none when nothing is
// selected), a scene announced or a chart picked makes that the subject,
// a change of the current presentation or scene clears it.  The subject's
// records may go away before the command comes (a scene deleted, a
// drawing closed), so the command takes them only while the presentation
// still holds them.
#include "views/tool_info.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/evt.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_select.h"
#include "kit/glx_window_owner.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "views/tool_shell.h"

namespace {
// Keeps track of what the user last selected or picked and fills one of three information dialogs
// with facts about it. Events passed to on_event update the subject in g_info; tool_CmdInfo later
// checks that subject against the current presentation, chooses a dialog, fills it and opens it.
// Dialogs are loaded on first use and kept. The scene and presentation dialogs can also write
// edited text back through tool_InfoApply, which works on the records noted when the dialog was
// filled. tool_InfoInit has to run before any event can set a subject.
struct InfoState {
    GlxConfirm* dialogs[3];     // objects, scene, presentation
    Presentation* pres;
    // At most one of drawing, scene and chart is non-null, because on_event sets one and clears
    // the others. The pointers are borrowed and may be stale, so check them against the
    // presentation before following them.
    Vrect* drawing;
    Scene* scene;
    SceneChart* chart;
    // What each dialog shows: the presentation (and scene) it was filled
    // for.  An open dialog is not refilled by later events, so its Apply
    // stores into these, never into a subject chosen since.
    Presentation* shown_pres[3];
    Scene* shown_scene;
    EventHandler handlers[5];
    int registered;
};
// The dialogs and their subject: one set in the process.
InfoState g_info{};

const char* const kTags[3] = {"INFO_OBJ_CONFIRM", "INFO_SLIDE_CONFIRM", "INFO_PRES_CONFIRM"};

// One hook serves every dialog, so the kind is found by comparing addresses with the dialogs held
// in g_info. It returns 1 whether or not anything was stored.
int apply_hook(GlxDialog* d, GlxDialogItem*, void*) {
    for (int k = 0; k < 3; k++)
        if (g_info.dialogs[k] && &g_info.dialogs[k]->dialog == d) tool_InfoApply(k);
    return 1;
}

// Loads the dialog at the first request and returns the same one afterwards. A failed load or an
// object of the wrong class leaves the slot null, so the next request tries again.
GlxDialog* dialog(int kind) {
    if (!g_info.dialogs[kind]) {
        GlxObject* o = tool_LoadObject("info.vr", kTags[kind]);
        if (!o) return nullptr;
        if (!glx_ObjectIsA(o, glx_ConfirmClass)) {
            // The object has not been put in g_info yet, so it must be destroyed here or nothing
            // would own it.
            glx_ObjectDestroy(o);
            return nullptr;
        }
        o->tag = glx_InternTag(kTags[kind]);
        g_info.dialogs[kind] = reinterpret_cast<GlxConfirm*>(o);
        // The objects dialog only displays facts, so it gets no Apply hook.
        if (kind != INFO_OBJECTS) {
            glx_ConfirmShowApply(g_info.dialogs[kind]);
            glx_ConfirmSetApply(g_info.dialogs[kind], apply_hook);
        }
    }
    return &g_info.dialogs[kind]->dialog;
}

GlxDialogItem* item(int kind, const char* tag) {
    return g_info.dialogs[kind] ? tool_Find(&g_info.dialogs[kind]->dialog, tag) : nullptr;
}

void set_toggle(int kind, const char* tag, bool on) {
    if (GlxDialogItem* t = item(kind, tag)) glx_ToggleSetValue(t, on ? 1 : 0);
}

// Starts from a null string, so a conversion that yields nothing gives an empty text; the
// converted string is freed here once copied.
std::string number(double v) {
    std::string out;
    GlxChar* s = nullptr;
    glx_Guard([&] { s = glx_ScribeToString(glx_ScribeFloatFormat(v, 2)); });
    out = s ? glx_StringToStd(s) : "";
    glx_StringFree(s);
    return out;
}

// A drawing counts as held when it belongs to a scene or is one of the style sheet's two masters.
// The masters need their own test, since editing one also produces a selection.
bool drawing_held(Presentation* p, Vrect* v) {
    if (!p || !v) return false;
    if (pres_SceneByDrawing(p, v)) return true;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    return ss && ((ss->scene_master && ss->scene_master->drawing == v) ||
                  (ss->title_master && ss->title_master->drawing == v));
}

bool is_group(DrawObject* o) { return o && (o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART); }

// With a chart the facts come from its single object, otherwise from the selection of v, so v may
// be null only when chart is given.
void fill_objects(Presentation* p, Vrect* v, SceneChart* chart) {
    int count = 0;
    bool grouped = false, locked = false, linked = false, text = false;
    float box[4] = {0, 0, 0, 0};
    auto take = [&](DrawObject* o) {
        float b[4];
        // An object without bounds is skipped entirely: it affects neither the box nor the group
        // and lock toggles.
        if (!o || ob_Bounds(o, b) != 0) return;
        // The first box is copied rather than merged with the zeros, which would pull the corner
        // to the origin. Boxes 10,10,50,40 and 30,5,80,20 merge to 10,5,80,40, so the width is 70
        // and the height 35.
        if (count++ == 0) {
            for (int i = 0; i < 4; i++) box[i] = b[i];
        } else {
            box[0] = std::min(box[0], b[0]);
            box[1] = std::min(box[1], b[1]);
            box[2] = std::max(box[2], b[2]);
            box[3] = std::max(box[3], b[3]);
        }
        grouped = grouped || is_group(o);
        locked = locked || (o->flags & OB_LOCKED);
    };
    if (chart) {
        take(chart->object);
        count = 1;
        text = true;
        linked = chart->object && ob_HostData(chart->object);
    } else {
        Ll2List* sel = ve_Selection(v);
        for (Ll2Node* n = sel ? sel->head : nullptr; n; n = n->next) take(static_cast<DrawObject*>(n->data));
        // Replaces the count kept by take, which left out objects without bounds.
        count = ve_SelectionCount(v);
        text = ve_SelectedText(v) != nullptr;
        linked = ve_SelectedObjectLink(v) != nullptr;
    }
    (void)p;
    const ToolShellHooks* h = tool_ShellHooks();
    int unit = h->units ? h->units() : 2;
    // Bounds are in points, 72 to the inch. A coordinate of 144 shows as 2 in unit 0 (inches),
    // 5.08 in unit 1 (centimetres) and 144 in any other unit.
    double factor = unit == 0 ? 1.0 / 72 : unit == 1 ? 2.54 / 72 : 1.0;
    double x0 = box[0] * factor, y0 = box[1] * factor, x1 = box[2] * factor, y1 = box[3] * factor;
    tool_SetItemText(item(INFO_OBJECTS, "INFO_OBJ_ITEMS"), std::to_string(count));
    if (GlxDialogItem* a = item(INFO_OBJECTS, "INFO_OBJ_ATTRIBS")) {
        if (count == 1) glx_ItemEnable(a);
        else glx_ItemDisable(a);
    }
    set_toggle(INFO_OBJECTS, "INFO_OBJ_ISTEXT", text);
    set_toggle(INFO_OBJECTS, "INFO_OBJ_ISGROUP", grouped);
    set_toggle(INFO_OBJECTS, "INFO_OBJ_ISLINKED", linked);
    set_toggle(INFO_OBJECTS, "INFO_OBJ_ISLOCKED", locked);
    tool_SetItemText(item(INFO_OBJECTS, "INFO_OBJ_X"), number(x0));
    tool_SetItemText(item(INFO_OBJECTS, "INFO_OBJ_Y"), number(y0));
    tool_SetItemText(item(INFO_OBJECTS, "INFO_OBJ_W"), number(x1 - x0));
    tool_SetItemText(item(INFO_OBJECTS, "INFO_OBJ_H"), number(y1 - y0));
    static const GlxChar kUnits[3][3] = {{u'i', u'n', 0}, {u'c', u'm', 0}, {u'p', u't', 0}};
    const GlxChar* name = h->unit_name ? h->unit_name(unit) : nullptr;
    // A unit outside 0 to 2 is named "pt", matching the factor of 1 it received above.
    if (!name) name = kUnits[unit >= 0 && unit < 3 ? unit : 2];
    for (const char* tag : {"INFO_OBJ_X_UNITS", "INFO_OBJ_Y_UNITS", "INFO_OBJ_W_UNITS", "INFO_OBJ_H_UNITS"})
        tool_SetItemString(item(INFO_OBJECTS, tag), name);
}

void fill_scene(Scene* s) {
    tool_SetItemText(item(INFO_SCENE, "INFO_SLIDE_NUM"), std::to_string(s->number));
    // The cast makes a negative id print without a sign, and only the last six digits are shown:
    // 1234567890 becomes 567890.
    std::string id = std::to_string(uint32_t(s->id));
    if (id.size() > 6) id = id.substr(id.size() - 6);
    tool_SetItemText(item(INFO_SCENE, "INFO_SLIDE_ID"), id);
    tool_SetItemString(item(INFO_SCENE, "INFO_SLIDE_TITLE"), s->label);
    set_toggle(INFO_SCENE, "INFO_SLIDE_ISLINKED", s->scene_object && ob_HostData(s->scene_object));
}

void fill_presentation(Presentation* p) {
    set_toggle(INFO_PRESENTATION, "INFO_PRES_ISMODIFIED", p->modified != 0);
    // The scene count is the number of the last scene, or 0 when there is none, so it relies on
    // scenes being numbered consecutively from 1.
    Scene* last = pres_LastScene(p);
    tool_SetItemText(item(INFO_PRESENTATION, "INFO_PRES_SCENES"), std::to_string(last ? last->number : 0));
    GlxChar *name = nullptr, *fragment = nullptr, *dir = nullptr;
    // Without a path the name and folder stay null. The local path and its three parts belong to
    // this function and are freed after the items are set.
    GlxChar* local = p->path ? ft_LocalPath(p->path) : nullptr;
    if (local) ft_GetFileAndPath(local, &name, &fragment, &dir);
    tool_SetItemString(item(INFO_PRESENTATION, "INFO_PRES_NAME"), name);
    tool_SetItemString(item(INFO_PRESENTATION, "INFO_PRES_PATH"), dir);
    glx_StringFree(local);
    glx_StringFree(name);
    glx_StringFree(fragment);
    glx_StringFree(dir);
    tool_SetItemString(item(INFO_PRESENTATION, "INFO_PRES_BASE"), p->base_text);
    tool_SetItemString(item(INFO_PRESENTATION, "INFO_PRES_DESC"), p->description);
}

int on_event(EventRecord* e) {
    g_info.pres = pres_Current();
    if (e->category == 17) {
        auto* v = static_cast<Vrect*>(e->context);
        // A selection event may come without a drawing, in which case the current one is used.
        if (!v) v = qve_CurrentDrawing();
        g_info.drawing = ve_SelectionCount(v) > 0 ? v : nullptr;
        g_info.scene = nullptr;
        g_info.chart = nullptr;
        return 1;
    }
    // Any event other than a selection change drops the drawing; codes 82 and 83 then set a scene
    // or a chart, and the remaining codes leave no subject.
    g_info.drawing = nullptr;
    g_info.scene = e->code == 82 ? static_cast<Scene*>(e->subject) : nullptr;
    g_info.chart = e->code == 83 ? static_cast<SceneChart*>(e->subject) : nullptr;
    return 1;
}

void shut_down(void*) {
    if (g_info.registered) evt_unregister(g_info.handlers, 5);
    g_info.registered = 0;
}

// Replaces a stored text by an item's text: 1 when it changed.  An empty
// text clears a label (keep_empty 0) or is stored as empty (keep_empty 1).
int take_text(GlxDialogItem* it, GlxChar** field, int keep_empty) {
    if (!it) return 0;
    GlxChar* typed = nullptr;
    glx_Guard([&] { typed = glx_TextItemGetText(it); });
    if (!typed) return 0;
    bool empty = !typed[0];
    // A null field and an empty text count as equal, so applying an untouched empty item does not
    // mark the presentation modified, even with keep_empty 1.
    if (*field ? glx_StringCompare(*field, typed) == 0 : empty) {
        glx_StringFree(typed);
        return 0;
    }
    // The old text is freed only after the comparison. From here the typed string is either freed
    // or handed over to the field.
    glx_StringFree(*field);
    if (empty && !keep_empty) {
        glx_StringFree(typed);
        *field = nullptr;
    } else {
        *field = typed;
    }
    return 1;
}
}  // namespace

void tool_InfoInit() {
    if (g_info.registered) return;
    const int32_t codes[5][2] = {{17, 0}, {PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES},
                                 {PRES_EVT_CATEGORY, PRES_EVT_CURRENT_SCENE}, {PRES_EVT_CATEGORY, 82},
                                 {PRES_EVT_CATEGORY, 83}};
    for (int i = 0; i < 5; i++) {
        g_info.handlers[i] = EventHandler{};
        g_info.handlers[i].category = codes[i][0];
        g_info.handlers[i].code = codes[i][1];
    }
    evt_register(g_info.handlers, 5, on_event);
    g_info.registered = 1;
    static bool exit_registered = false;
    // Kept apart from g_info.registered, which shut_down resets: a later init registers the
    // handlers again without adding a second exit call.
    if (!exit_registered) {
        exit_registered = true;
        exit_register(shut_down, nullptr);
    }
}

// Returns the kind of dialog opened, or -1 when there is no presentation or the dialog cannot be
// loaded.
int tool_CmdInfo() {
    Presentation* p = pres_Current();
    if (!p) return -1;   // nothing to tell about
    // A subject noted under another presentation is dropped.
    if (g_info.pres != p) {
        g_info.pres = p;
        g_info.drawing = nullptr;
        g_info.scene = nullptr;
        g_info.chart = nullptr;
    }
    // The held test comes first, so the selection is asked for only on a drawing the presentation
    // still has.
    Vrect* v = drawing_held(p, g_info.drawing) && ve_SelectionCount(g_info.drawing) > 0 ? g_info.drawing : nullptr;
    SceneChart* chart = g_info.chart && pres_SceneOfChart(p, g_info.chart) ? g_info.chart : nullptr;
    Scene* scene = g_info.scene && pres_SceneNode(p, g_info.scene) ? g_info.scene : nullptr;
    // Objects or a chart win over a scene, and the presentation is what remains when no subject
    // survived the checks.
    int kind = v || chart ? INFO_OBJECTS : scene ? INFO_SCENE : INFO_PRESENTATION;
    GlxDialog* d = dialog(kind);
    if (!d) return -1;
    if (kind == INFO_OBJECTS) fill_objects(p, v, chart);
    else if (kind == INFO_SCENE) fill_scene(scene);
    else fill_presentation(p);
    g_info.shown_pres[kind] = p;
    if (kind == INFO_SCENE) g_info.shown_scene = scene;
    glx_WindowOpenAboveTopmost(&d->window);
    return kind;
}

// Returns 1 when a text changed and 0 otherwise, including when the noted presentation or scene is
// gone.
int tool_InfoApply(int kind) {
    if (kind != INFO_SCENE && kind != INFO_PRESENTATION) return 0;
    Presentation* p = g_info.shown_pres[kind];
    if (!p || !(pres_IsOpen(p) || p == pres_Current())) return 0;
    // Nothing is stored while a drawing selection or a chart is the subject.
    if (g_info.drawing || g_info.chart) return 0;
    int changed = 0;
    if (kind == INFO_SCENE) {
        Scene* s = g_info.shown_scene;
        if (!s || !pres_SceneNode(p, s)) return 0;
        changed = take_text(item(INFO_SCENE, "INFO_SLIDE_TITLE"), &s->label, 0);
    } else {
        changed = take_text(item(INFO_PRESENTATION, "INFO_PRES_DESC"), &p->description, 1);
        // The |= makes sure the base text is taken even when the description has already changed;
        // a short-circuiting || would skip it.
        changed |= take_text(item(INFO_PRESENTATION, "INFO_PRES_BASE"), &p->base_text, 1);
    }
    if (changed) {
        p->modified = 1;
        p->changed = 1;
    }
    return changed;
}

GlxConfirm* tool_InfoDialog(int kind) { return kind >= 0 && kind < 3 ? g_info.dialogs[kind] : nullptr; }
