// tool_background.cpp - the fill of a scene's background object with undo,
// the scene master's background shown by every scene, and the background
// dialog.
//
// An undo record keeps the object, its scene and a copy of the fill to put
// back; its undo and redo are one swap (the object's fill and the saved one
// change places), so the record always holds the fill that is not shown.
#include "views/tool_background.h"

#include <vector>

#include "core/exit.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "editor/ve_notebook.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "kit/glx_window_owner.h"
#include "views/mv_view.h"
#include "views/tool_shell.h"

namespace {
// Attribute lists of one item, typed.
int set_one(DrawObject* o, int32_t id, const void* value) {
    AttrItem list[2] = {};
    list[0].id = id;
    list[0].v.p = value;
    list[1].id = AT_END;
    return ob_SetAttrsV(o, list);
}

int set_int(DrawObject* o, int32_t id, intptr_t value) {
    AttrItem list[2] = {};
    list[0].id = id;
    list[0].v.i = value;
    list[1].id = AT_END;
    return ob_SetAttrsV(o, list);
}

// The object's fill paint, shallow (the object keeps what it owns).
Paint fill_of(DrawObject* o) {
    Paint shown{};
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.out = &shown;
    list[1].id = AT_END;
    ob_GetAttrV(o, list);
    return shown;
}

// The label of the undo steps of background changes.
const char kUndoLabel[] = "BG_FILL";

struct BackgroundUndo {
    int32_t created;        // 1: the change made the object (not used by the fills)
    DrawObject* object;
    Scene* scene;
    Paint saved;            // owned copy
};

void repaint(Scene* s, DrawObject* o) {
    if (!s || !s->drawing) return;
    ve_RepaintObject(s->drawing, o);
    vr_repaint_views(s->drawing);
}

int swap(void* data) {
    auto* u = static_cast<BackgroundUndo*>(data);
    if (u->created) u->scene->scene_object = u->scene->scene_object == u->object ? nullptr : u->object;
    Paint shown = fill_of(u->object);
    Paint now{};
    if (rdr_PaintCopy(&now, &shown) != 0) return -1;
    AttrItem list[2] = {};
    list[0].id = AT_FILL_PAINT;
    list[0].v.p = &u->saved;
    list[1].id = AT_END;
    ob_SetAttrsDeepV(u->object, list);
    repaint(u->scene, u->object);
    rdr_PaintFree(&u->saved);
    u->saved = now;
    return 0;
}

int release(void* data) {
    auto* u = static_cast<BackgroundUndo*>(data);
    if (u->created && u->scene->scene_object != u->object) ob_Destroy(u->object);
    rdr_PaintFree(&u->saved);
    glx_MemFree(u);
    return 0;
}

// The scene being edited: the scene master in master mode.
Scene* edited_scene(Presentation* p) {
    if (!p) return nullptr;
    PresentationViews* v = qve_ViewsOf(p);
    if (v && v->master_mode && p->style && p->style->sheet) return p->style->sheet->scene_master;
    return pres_CurrentScene(p);
}

// An undo entry for the fill of o; close ends the undo step (entries made
// before it with close clear belong to the same step).
int record_undo(Presentation* p, Scene* s, DrawObject* o, bool close = true) {
    auto* u = static_cast<BackgroundUndo*>(glx_MemTryAllocZeroed(sizeof(BackgroundUndo)));
    if (!u) return -1;
    u->object = o;
    u->scene = s;
    Paint shown = fill_of(o);
    if (rdr_PaintCopy(&u->saved, &shown) != 0) {
        glx_MemFree(u);
        return -1;
    }
    int st = !p->journal ? -1
             : close      ? undo_push_closed(p->journal, swap, swap, release, u, kUndoLabel)
                          : undo_push(p->journal, swap, swap, release, u);
    if (st != 0) {
        release(u);
        return p->journal ? -1 : 0;
    }
    return 0;
}

// The scenes that show the title master's background as their own: new
// scenes are copies of the title master and take its background object,
// which would hide the scene master's background behind them.  When the
// scene master's background changes, those backgrounds (and the title
// master's own) become hollow, so that every scene shows the master's
// background, each in the undo step of the change.  A scene given a
// background of its own (another fill) keeps it.
void uncover_master(Presentation* p) {
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    Scene* tm = ss ? ss->title_master : nullptr;
    DrawObject* template_bg = tm ? tm->scene_object : nullptr;
    Paint inherited{};
    if (template_bg) {
        Paint shown = fill_of(template_bg);
        if (rdr_PaintCopy(&inherited, &shown) != 0) return;
    }
    auto clear = [&](Scene* s) {
        DrawObject* o = s ? s->scene_object : nullptr;
        if (!o) return;
        Paint shown = fill_of(o);
        if (shown.kind == PAINT_HOLLOW) return;
        if (s != tm && !(template_bg && rdr_PaintEqual(&shown, &inherited))) return;
        if (record_undo(p, s, o, false) != 0) return;
        set_int(o, AT_FILL_KIND, PAINT_HOLLOW);
        repaint(s, o);
    };
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) clear(s);
    clear(tm);
    rdr_PaintFree(&inherited);
}

// One background dialog in the process, built on its first command.
GlxDialog* g_dialog = nullptr;

void shut_down(void*) {}

// Scene backgrounds of the presentation made hollow, so that the scene
// master's background shows behind them: every scene's (all set) or the
// current scene's; one undo step.  False when none had a fill.
bool clear_scene_backgrounds(Presentation* p, bool all) {
    std::vector<Scene*> scenes;
    if (all) {
        for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) scenes.push_back(s);
    } else if (Scene* s = pres_CurrentScene(p)) {
        scenes.push_back(s);
    }
    std::vector<Scene*> filled;
    for (Scene* s : scenes)
        if (s->scene_object && fill_of(s->scene_object).kind != PAINT_HOLLOW) filled.push_back(s);
    for (size_t i = 0; i < filled.size(); i++) {
        DrawObject* o = filled[i]->scene_object;
        if (record_undo(p, filled[i], o, i + 1 == filled.size()) != 0) return false;
        set_int(o, AT_FILL_KIND, PAINT_HOLLOW);
        repaint(filled[i], o);
    }
    return !filled.empty();
}

// The dialog's buttons.  Apply: every scene shows the master's background
// (their own backgrounds are taken away).  New: the Colour page of the
// attributes notebook with "Background" chosen, for a background of the
// scene being edited.  Delete: the current scene's own background is taken
// away.  Revert: the last background change is undone.  Help: what the
// dialog does.
void apply_pressed(GlxDialogItem*, GlxInputEvent*) {
    if (Presentation* p = pres_Current()) clear_scene_backgrounds(p, true);
}
void new_pressed(GlxDialogItem*, GlxInputEvent*) { attr_ColorPageEditBackground(); }
void delete_pressed(GlxDialogItem*, GlxInputEvent*) {
    if (Presentation* p = pres_Current()) clear_scene_backgrounds(p, false);
}
void revert_pressed(GlxDialogItem*, GlxInputEvent*) {
    Presentation* p = pres_Current();
    UndoJournal* j = p ? p->journal : nullptr;
    if (j && j->cursor > 0 && j->entries[j->cursor - 1].label == kUndoLabel) undo_undo(j);
}
void help_pressed(GlxDialogItem*, GlxInputEvent*) { tool_Notice("BG_HELP"); }
}  // namespace

int tool_SetBackgroundFill(Presentation* p, int type, const void* value) {
    Scene* s = edited_scene(p);
    if (!s) return -1;
    if (!s->scene_object && (qve_EnsureSceneBackground(p, s) != 0 || !s->scene_object)) return -1;
    DrawObject* o = s->scene_object;
    const bool master = p->style && p->style->sheet && s == p->style->sheet->scene_master;
    if (master) uncover_master(p);
    if (record_undo(p, s, o) != 0) return -1;
    switch (type) {
    case BG_FILL_COLOR:
        if (value) {
            set_one(o, AT_FILL_COLOR, value);
            break;
        }
        [[fallthrough]];
    case BG_FILL_HIDDEN:
        set_int(o, AT_FILL_KIND, PAINT_HOLLOW);
        set_int(o, AT_AREA, value ? 1 : 0);
        break;
    case BG_FILL_IMAGE: set_one(o, AT_IMAGE_FILL, value); break;
    case BG_FILL_GRADIENT: set_one(o, AT_GRAD_FILL, value); break;
    case BG_FILL_PATTERN: set_one(o, AT_PATTERN_FILL, value); break;
    case BG_FILL_HATCH: set_one(o, AT_HATCH_FILL, value); break;
    default: break;
    }
    repaint(s, o);
    // Every scene shows the master's background: their views are drawn
    // again (and their pictures with them).
    if (master) view_MasterScheduleRefresh(p);
    return 0;
}

void tool_CmdBackgroundDialog() {
    if (!g_dialog) {
        GlxObject* o = tool_LoadObject("bkground.vr", "BG_DIALOG");
        if (!o) return;
        if (!glx_ObjectIsA(o, glx_DialogClass)) {
            glx_ObjectDestroy(o);
            return;
        }
        g_dialog = reinterpret_cast<GlxDialog*>(o);
        const struct {
            const char* tag;
            void (*pressed)(GlxDialogItem*, GlxInputEvent*);
        } buttons[] = {{"BG_APPLY", apply_pressed},   {"BG_REVERT", revert_pressed}, {"BG_NEW", new_pressed},
                       {"BG_DELETE", delete_pressed}, {"BG_HELP", help_pressed}};
        for (const auto& b : buttons)
            if (GlxDialogItem* item = tool_Find(g_dialog, b.tag)) glx_ItemSetNotify(item, b.pressed);
        exit_register(shut_down, nullptr);
    }
    glx_WindowOpenAboveTopmost(&g_dialog->window);
}

GlxDialog* tool_BackgroundDialog() { return g_dialog; }
