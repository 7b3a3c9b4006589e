// tool_background.cpp - the fill of a scene's background object with undo,
// and the background dialog.
//
// An undo record keeps the object, its scene and a copy of the fill to put
// back; its undo and redo are one swap (the object's fill and the saved one
// change places), so the record always holds the fill that is not shown.
#include "views/tool_background.h"

#include "core/exit.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "drawing/dr_render.h"
#include "drawing/ob_object.h"
#include "editor/qve_view.h"
#include "editor/ve_edit.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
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

int record_undo(Presentation* p, Scene* s, DrawObject* o) {
    auto* u = static_cast<BackgroundUndo*>(glx_MemTryAllocZeroed(sizeof(BackgroundUndo)));
    if (!u) return -1;
    u->object = o;
    u->scene = s;
    Paint shown = fill_of(o);
    if (rdr_PaintCopy(&u->saved, &shown) != 0) {
        glx_MemFree(u);
        return -1;
    }
    if (!p->journal || undo_push_closed(p->journal, swap, swap, release, u, "BG_FILL") != 0) {
        release(u);
        return p->journal ? -1 : 0;
    }
    return 0;
}

// One background dialog in the process, built on its first command.
GlxDialog* g_dialog = nullptr;

void does_nothing(GlxDialogItem*, GlxInputEvent*) {}
void shut_down(void*) {}
}  // namespace

int tool_SetBackgroundFill(Presentation* p, int type, const void* value) {
    Scene* s = edited_scene(p);
    if (!s) return -1;
    if (!s->scene_object && (qve_EnsureSceneBackground(p, s) != 0 || !s->scene_object)) return -1;
    DrawObject* o = s->scene_object;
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
        for (const char* tag : {"BG_APPLY", "BG_REVERT", "BG_NEW", "BG_DELETE", "BG_HELP"})
            if (GlxDialogItem* b = tool_Find(g_dialog, tag)) glx_ItemSetNotify(b, does_nothing);
        exit_register(shut_down, nullptr);
    }
    glx_DialogOpen(g_dialog);
}

GlxDialog* tool_BackgroundDialog() { return g_dialog; }
